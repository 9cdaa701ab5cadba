// ftiens4.js - the tree menu of Qelevand result pages.
//
// The tree page of a result loads this script, then the navigation script
// written beside the result document, then calls initializeDocument(). The
// navigation script sets the settings below and builds the tree with
//     foldersTree = gFld(title, link)             the root folder
//     auxK = insFld(parent, gFld(title, link))    a folder
//     insDoc(parent, gLnk(target, title, link))   a document
// Titles are HTML text (the engine escapes the names it writes); links are
// addresses relative to the tree page and open in the frame named "basefrm".
//
// Settings (0 or 1 unless stated):
//   USETEXTLINKS   titles are links; with 0 only the bullet of a document is
//   STARTALLOPEN   every folder starts open; with 0 only the root does
//   WRAPTEXT       long titles wrap; with 0 they stay on one line
//   PRESERVESTATE  the open folders are remembered while the browser tab lives
//   HIGHLIGHT      the entry clicked last is highlighted
//   ICONPATH       folder of the tree's resources (its style sheet ftie4style.css)

var USETEXTLINKS = 0;
var STARTALLOPEN = 0;
var WRAPTEXT = 0;
var PRESERVESTATE = 0;
var HIGHLIGHT = 0;
var ICONPATH = '';
var foldersTree = null;

// Folder variables of the navigation script, declared so that an entry whose
// parent folder was never written goes to the root instead of stopping the
// script.
(function (global) {
    for (var k = 1; k <= 32; k++) {
        if (!(('aux' + k) in global)) global['aux' + k] = undefined;
    }
})(this);

function QelTreeNode(isFolder, title, link, target) {
    this.isFolder = isFolder;
    this.title = String(title === undefined ? '' : title);
    this.link = String(link === undefined ? '' : link);
    this.target = target;
    this.children = [];
    this.parent = null;
    this.open = false;
    this.id = 0;
    this.element = null;
    this.childBox = null;
    this.marker = null;
}

// A folder.
function gFld(title, link) {
    return new QelTreeNode(true, title, link, 'basefrm');
}

// A document; target "R" is the right-hand frame, "B" a new window, "T" the
// whole window, "S" the tree's own frame.
function gLnk(target, title, link) {
    var frames = { R: 'basefrm', B: '_blank', T: '_top', S: '_self' };
    var code = String(target || 'R').charAt(0).toUpperCase();
    return new QelTreeNode(false, title, link, frames[code] || 'basefrm');
}

function qelTreeAdd(parent, child) {
    if (!child) return child;
    if (!parent || !parent.isFolder) parent = foldersTree;
    if (!parent || parent === child) return child;
    child.parent = parent;
    parent.children.push(child);
    return child;
}

function insFld(parent, child) {
    return qelTreeAdd(parent, child);
}

function insDoc(parent, child) {
    return qelTreeAdd(parent, child);
}

// An address that cannot run script: a link whose beginning reads like a
// scheme other than file or http(s) is taken as the relative file name it is.
function qelSafeLink(link) {
    var m = /^\s*([A-Za-z][A-Za-z0-9+.\-]*):/.exec(link);
    if (m && !/^(file|https?)$/i.test(m[1])) return './' + link;
    return link;
}

var qelTreeSelected = null;
var qelTreeNodes = [];

function qelStateKey() {
    var where = (typeof location !== 'undefined' && location && location.pathname) ? location.pathname : '';
    return 'qeltree:' + where;
}

function qelLoadState() {
    if (!PRESERVESTATE) return null;
    try {
        var saved = sessionStorage.getItem(qelStateKey());
        return saved === null ? null : saved.split(',');
    } catch (e) {
        return null;
    }
}

function qelSaveState() {
    if (!PRESERVESTATE) return;
    var open = [];
    for (var i = 0; i < qelTreeNodes.length; i++) {
        if (qelTreeNodes[i].open) open.push(String(qelTreeNodes[i].id));
    }
    try {
        sessionStorage.setItem(qelStateKey(), open.join(','));
    } catch (e) {
        // Storage is not offered for pages opened from files in every browser.
    }
}

function qelShowFolder(node) {
    if (node.childBox) node.childBox.style.display = node.open ? 'block' : 'none';
    if (node.marker) node.marker.textContent = node.open ? '\u25BE' : '\u25B8';
}

function qelToggle(node) {
    node.open = !node.open;
    qelShowFolder(node);
    qelSaveState();
}

function qelSelect(node) {
    if (!HIGHLIGHT) return;
    if (qelTreeSelected && qelTreeSelected.element) qelTreeSelected.element.className = 'qtree-row';
    qelTreeSelected = node;
    if (node.element) node.element.className = 'qtree-row qtree-selected';
}

function qelAnchor(node) {
    var a = document.createElement('a');
    a.setAttribute('href', qelSafeLink(node.link));
    a.setAttribute('target', node.target);
    a.onclick = function () {
        qelSelect(node);
        if (node.isFolder && !node.open) qelToggle(node);
        return true;
    };
    return a;
}

function qelRender(node, box) {
    var row = document.createElement('div');
    row.className = 'qtree-row';
    node.element = row;

    var marker = document.createElement('span');
    marker.className = node.isFolder ? 'qtree-folder' : 'qtree-doc';
    if (node.isFolder) {
        node.marker = marker;
        marker.onclick = function () {
            qelToggle(node);
            return false;
        };
        row.appendChild(marker);
    } else if (!USETEXTLINKS && node.link) {
        var bulletLink = qelAnchor(node);
        marker.textContent = '\u2022';
        bulletLink.appendChild(marker);
        row.appendChild(bulletLink);
    } else {
        marker.textContent = '\u2022';
        row.appendChild(marker);
    }

    var title = document.createElement('span');
    title.className = 'qtree-title';
    title.innerHTML = node.title;
    if (USETEXTLINKS && node.link) {
        var textLink = qelAnchor(node);
        textLink.appendChild(title);
        row.appendChild(textLink);
    } else {
        if (node.isFolder) {
            title.onclick = function () {
                qelToggle(node);
                return false;
            };
        }
        row.appendChild(title);
    }

    var item = document.createElement('div');
    item.className = 'qtree-item';
    item.appendChild(row);
    if (node.isFolder) {
        var childBox = document.createElement('div');
        childBox.className = 'qtree-children';
        childBox.style.marginLeft = '12px';
        node.childBox = childBox;
        for (var i = 0; i < node.children.length; i++) qelRender(node.children[i], childBox);
        item.appendChild(childBox);
        qelShowFolder(node);
    }
    box.appendChild(item);
}

function qelNumber(node) {
    node.id = qelTreeNodes.length;
    qelTreeNodes.push(node);
    for (var i = 0; i < node.children.length; i++) qelNumber(node.children[i]);
}

function qelBuildTree() {
    if (!foldersTree) return;
    qelTreeNodes = [];
    qelNumber(foldersTree);
    var saved = qelLoadState();
    for (var i = 0; i < qelTreeNodes.length; i++) {
        var node = qelTreeNodes[i];
        if (saved) node.open = saved.indexOf(String(node.id)) >= 0;
        else node.open = node === foldersTree || !!STARTALLOPEN;
    }
    var box = document.createElement('div');
    box.className = WRAPTEXT ? 'qtree' : 'qtree qtree-nowrap';
    if (!WRAPTEXT) box.style.whiteSpace = 'nowrap';
    qelRender(foldersTree, box);
    document.body.appendChild(box);
}

function qelLoadStyle() {
    if (!ICONPATH) return;
    var dir = String(ICONPATH);
    if (dir.charAt(dir.length - 1) !== '/') dir += '/';
    var head = document.head || (document.getElementsByTagName ? document.getElementsByTagName('head')[0] : null);
    if (!head) return;
    var link = document.createElement('link');
    link.setAttribute('rel', 'stylesheet');
    link.setAttribute('href', dir + 'ftie4style.css');
    head.appendChild(link);
}

// Draws the tree at the end of the page's body; called from the head of a
// page, it waits until the body exists.
function initializeDocument() {
    qelLoadStyle();
    if (document.body) {
        qelBuildTree();
    } else if (document.addEventListener) {
        document.addEventListener('DOMContentLoaded', qelBuildTree);
    }
}
