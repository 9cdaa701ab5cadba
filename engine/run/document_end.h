// The end of a result document: the closing part that every run writes, and
// the closing of a document whose engine was ended before it could write it
// (killed, or ended by the front end when it did not stop in time). A cut
// document must never be appended to as if it were whole, nor keep every
// later run from being appended.
#pragma once

#include <cstdint>

#include "../foundation/cstring.h"

// The closing part of an HTML result document.
extern const char* const html_document_end;

// The position of the root element's closing tag in an XML result document,
// or -1 when the document has none (it cannot take another run then).
std::int64_t closing_root_tag(const my_string& path);

enum class DocumentEnd {
    // Ends with the closing part of its last run.
    whole,
    // Holds nothing of a run (nothing at all, or an XML prolog alone): a run
    // may start it anew.
    empty,
    // Was cut; its last run is closed now.
    closed,
    // Cut where it cannot be closed: not an XML document as the engine
    // writes them (its elements do not nest), or it cannot be read or written.
    unknown,
};

// Closes the last run of the result document at `path` (XML when the name
// ends in ".xml", else HTML) when it was cut: what the cut left of a tag, a
// comment or a character reference is dropped, the stop marker follows, and
// then the end tags of the elements left open (XML) or the closing part of
// the page (HTML). A whole or empty document is left as it is.
DocumentEnd close_cut_document(const my_string& path);

// The result documents ("<name>.xml" and "<name>.htm" in the results folder)
// of the project at project_path, each closed when it was cut. How many were.
int close_cut_documents_of(const my_string& project_path);
