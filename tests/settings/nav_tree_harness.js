// Loads the tree-menu script and a navigation script into a minimal document
// and draws the tree; any exception ends the run with a non-zero status.
//   node nav_tree_harness.js ftiens4.js ua.js navigation.js [--no-body]
// Prints the tree the scripts built ("MODEL" lines: depth, kind, title, link)
// and the elements drawn ("DOM" lines), for the test to check.
'use strict';
const fs = require('fs');
const vm = require('vm');

const args = process.argv.slice(2);
const noBody = args.includes('--no-body');
const files = args.filter((a) => !a.startsWith('--'));

class Element {
    constructor(tag) {
        this.tagName = String(tag).toUpperCase();
        this.children = [];
        this.attributes = {};
        this.style = {};
        this.className = '';
        this.html = null;
        this.text = null;
        this.onclick = null;
    }
    appendChild(child) {
        if (!(child instanceof Element)) throw new TypeError('appendChild: not an element');
        this.children.push(child);
        return child;
    }
    setAttribute(name, value) { this.attributes[name] = String(value); }
    getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
    set innerHTML(v) { this.html = String(v); this.children = []; }
    get innerHTML() { return this.html === null ? '' : this.html; }
    set textContent(v) { this.text = String(v); this.children = []; }
    get textContent() { return this.text === null ? '' : this.text; }
    addEventListener() {}
}

const head = new Element('head');
const body = new Element('body');
const deferred = [];
const document = {
    head: head,
    body: noBody ? null : body,
    createElement: (tag) => new Element(tag),
    getElementsByTagName: (tag) => (String(tag).toLowerCase() === 'head' ? [head] : []),
    addEventListener: (type, fn) => { if (type === 'DOMContentLoaded') deferred.push(fn); },
};

const context = vm.createContext({ document: document, console: console });
for (const file of files) vm.runInContext(fs.readFileSync(file, 'latin1'), context, { filename: file });
vm.runInContext('initializeDocument()', context);
if (noBody) {
    document.body = body;
    deferred.forEach((fn) => fn());
}

function model(node, depth) {
    console.log('MODEL ' + depth + ' ' + (node.isFolder ? 'folder' : 'doc') + ' |' + node.title + '| ' + node.link);
    node.children.forEach((c) => model(c, depth + 1));
}
if (!context.foldersTree) throw new Error('no tree');
model(context.foldersTree, 0);

function dom(el, depth) {
    let line = 'DOM ' + '  '.repeat(depth) + el.tagName;
    if (el.className) line += ' class=' + el.className;
    for (const k of Object.keys(el.attributes)) line += ' ' + k + '=' + el.attributes[k];
    if (el.style.display) line += ' display=' + el.style.display;
    if (el.text !== null) line += ' text=' + el.text;
    if (el.html !== null) line += ' html=' + el.html;
    console.log(line);
    el.children.forEach((c) => dom(c, depth + 1));
}
dom(head, 0);
dom(body, 0);
