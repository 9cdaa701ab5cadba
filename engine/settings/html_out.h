// Framing of an HTML result: the navigation script that the tree-menu script
// (resources/ftiens4.js) turns into a tree, the writers that put an anchor
// into the result document together with the tree entry that links to it, and
// the paths and blocks of the result pages. The pages themselves (frame page,
// tree page, head and tail of the result document) are written by the
// project's page writers (run/project_pages.cpp).
//
// A navigation script is a list of calls of the tree-menu script:
//     foldersTree = gFld("<i>title</i>", "")
//     aux1 = insFld(foldersTree, gFld("title", "link"))
//     	insDoc(aux1, gLnk("R", "title", "link"))
// Folder variables auxK name the latest folder of depth K; a folder that
// stands beside another of its depth keeps that one aside in keptK and gives
// it back. Titles go into the
// script as HTML text inside a JavaScript string literal and links as URL
// references, so that no name coming from a project can break the script or
// the page.
#pragma once

#include <iosfwd>

#include "../foundation/cstring.h"

class settings;

// Writes navigation-script lines into a stream it does not own.
class TJSOut {
  public:
    explicit TJSOut(std::ostream& out) : out_(out) {}

    // The script's head: the tree-menu settings, the folder of the tree's
    // resources (icon_dir, relative to the tree page; empty for the tree
    // page's own folder) and the root folder, whose title is shown in
    // italics. The second argument is not used.
    void foldersTree(const my_string& icon_dir, const my_string& unused, const my_string& title,
                     const my_string& link);
    // A folder of depth level (1 or more) inside the latest folder of depth
    // level - 1 (the root for 1); it becomes the script variable aux<level>.
    void aux(int level, const my_string& title, const my_string& link);
    // A document inside the latest folder of depth level (the root for 0).
    void doc(int level, const my_string& title, const my_string& link);
    // The latest folder of depth level kept aside, and given back as the
    // latest of its depth: a folder written between the two leaves the
    // entries after it to the folder kept.
    void keep(int level);
    void give_back(int level);

  private:
    std::ostream& out_;
};

// Writes the anchor <time stamp><anchor> into the result document and adds a
// document (doc) or folder (aux) entry linking to it to the navigation script.
void print_js_doc_entry(settings& s, int level, const char* anchor, const char* title);
void print_js_aux_entry(settings& s, int level, const char* anchor, const char* title);
// A folder of depth level with its one document, both as the two writers
// above write them, among the entries of another folder of that depth (the
// Mantel test inside the genetic-structure pass): the entries after them go
// on into that other folder.
void print_js_side_folder(settings& s, int level, const char* folder_anchor, const char* folder_title,
                          const char* document_anchor, const char* document_title);
// Adds the root-level document entry "Qelevand log file" linking to the log.
void print_js_qelevand_log_entry(settings& s);

// Cuts a path to its file name: removes everything up to and including the
// last "/", unless that "/" is the first character.
void removePath(my_string& path);
// The frame page of the results of a project (".qep") or batch (".qeb") file:
// <dir><name>.res/<name>_main.htm, <name> the file name without its last
// extension.
my_string buildQelevandResultFileName(const my_string& project_path);
// The log of the results of a project: <dir><name>.res/Qelevand_log.txt.
my_string buildQelevandLogFileName(const my_string& project_path);

// The prefix of every anchor name of a run: the run's time stamp without
// blanks or TABs and with colons and slashes turned into "_".
my_string anchor_time_stamp(const my_string& run_time_stamp);
// A path made fit for a URL inside an HTML attribute or a script string:
// blanks become "%20" and the characters that would end the attribute or
// change the meaning of the address ("%", quotes, "<", ">", "&", "#", "?",
// "`", control characters) are percent-encoded, and so is every byte beyond
// ASCII (a UTF-8 name as its bytes, which is how addresses carry it). With
// relative set, ":" is encoded too, so that a file name is never read as the
// scheme of an address.
my_string url_path(const my_string& path, bool relative);
// Text for a JavaScript string literal in double or single quotes, in ASCII:
// characters beyond it become \u escapes (read as xml.h's character_at reads
// them), since the script is read in whatever charset the page that loads it
// has.
my_string js_string(const my_string& text);

// The directory part of a path, through its last slash; empty without one.
my_string path_directory(const my_string& path);
// A path as the pages name it: backslashes turned into slashes, then made fit
// for a URL (blanks as "%20").
my_string page_path(const my_string& path, bool relative);
// A path of the results folder as a page of that folder names it: its file
// name only, so that the folder can be moved or opened from anywhere. Every
// file a page loads lies in that folder (the run copies the tree-menu
// resources there).
my_string relative_page_path(const my_string& path);
// The credit block of the frame page and of the tree page.
void write_credit_comment(std::ostream& out);
