// One batch's project: the data of the project being run and the settings of
// the run. One object serves a whole batch of projects.
#pragma once

#include "../settings/settings.h"

class Project {
  public:
    // Every parameter of the run; its first member is the stop flag.
    settings Settings;

    // Pages of an HTML result (written by the result framing).
    // The frame page and the tree page; the argument is not used.
    void New_print_html_frames_output(bool unused = false);
    // The head of the result document, XML when xml is set, else HTML.
    void New_print_html_results_header(bool xml);
    // The tail of the result document; the first argument is not used.
    void New_print_html_results_footer(bool unused, bool xml);
    // Nothing: the navigation script's head is written by the run.
    void New_print_js_header(bool unused = false);
    void print_js_header();

    // Writes the run's settings next to the project file: the project path
    // with ".qes" in place of its extension, kept in SettingsFileName.
    void save_associated_set();

    // The older page writers, with absolute file addresses; no run uses them.
    void print_html_frames_output();
    void print_html_results_header();
    void print_html_results_footer();
};
