#pragma once
// Theme colours and the process-wide dark flag. (The palettes and the
// stylesheet arrive with the look-and-popup work.)

/// Records whether the dark palette is in effect.
void set_active_dark(bool dark);
/// Whether the dark palette is in effect; false until set.
bool active_dark();
