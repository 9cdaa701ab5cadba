// ua.js - browser facts for the tree menu of Qelevand result pages. The tree
// menu (ftiens4.js) needs only the standard document interface, so nothing
// here depends on the browser; the flag stays for pages that test it.
var qelDomBrowser = typeof document !== 'undefined' && !!document.createElement;
