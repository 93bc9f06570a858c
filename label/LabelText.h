#pragma once
// The figures as plain text, for the item's label text, title and accessible
// description where the host shows a square picture or text beside it.

#include <string>
#include <vector>

#include "label/LabelSegment.h"

/// The enabled figures as one line of text: "CPU 37%  52°C  NET ↑1.2K ↓3.4K  MEM 2.1G/7.8G"; captions lose
/// their colon, values their padding; the CPU bars are left out. "" when no segment carries text.
std::string label_text(const std::vector<LabelSegment>& segments);
