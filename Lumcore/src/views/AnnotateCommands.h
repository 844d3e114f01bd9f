#pragma once
// The command ids of the annotation tool bar: one entry of the command table on the image view
// (regions/AnnotateTool.cpp) takes the range.

#include "win32/types.h"

enum AnnotateCommand : UINT {
    ID_ANN_SELECT = 32803,
    ID_ANN_LASSO = 32804,
    ID_ANN_REGION = 32805,
    ID_ANN_RULER = 32806,
    ID_ANN_TEXT = 32807,
    ID_ANN_COLOR_LEGEND = 32808,
    ID_ANN_CROSS_HAIR = 32809,
    ID_ANN_POINT_SPOT = 32810,
    ID_ANN_RECT_SPOT = 32811,
    ID_ANN_ELLIPSE_SPOT = 32812,
    ID_ANN_POLYGON_SPOT = 32813,
    ID_ANN_POLYLINE_SPOT = 32814,
    ID_ANN_MAGIC_REGION = 32815,
    ID_ANN_FREE_REGION = 32816,
    ID_ANN_DELETE_SELECTED = 32817,
    ID_ANN_DELETE_ALL = 32818,
    ID_ANN_COPY = 32819,
    ID_ANN_PASTE = 32820,
    ID_ANN_DUPLICATE = 32821,
    ID_ANN_EVENT = 32822,
    ID_ANN_SPECTRA_IN_SPOTS = 32823,
};
