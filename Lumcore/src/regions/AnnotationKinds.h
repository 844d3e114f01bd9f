#pragma once
// The annotation kinds that can be made from their text form: the type name a line begins with
// and the maker that builds the object on a view from the fields after it. The info-line reader of
// the views and the clipboard's paste look kinds up here; a kind joins both by its row.
//
// THREAD-SAFETY: GUI thread only (the makers make trackers on a view).

#include "LumcoreExport.h"

#include <string_view>

class CLumwiseView;
class LwTracker;

struct AnnotationKind {
    const char* typeName;
    // A spot: the caller adds it to its document's spots manager.
    bool spot;
    // The object on the view, its fields read (the text after the type name and its separator).
    LwTracker* (*make)(CLumwiseView* view, const char* fields);
};

// The kind of a type name, or null when no kind of that name can be made.
LUMCORE_API const AnnotationKind* FindAnnotationKind(std::string_view typeName);
