#include "app/App.h"

// The panel label. (Placeholder: segments and the picture arrive with the
// label work.)

std::vector<App::LabelSegment> App::buildSegments() { return {}; }

void App::renderLabelIcon() {}

void App::updateLabel() { renderLabelIcon(); }
