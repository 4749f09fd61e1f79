#pragma once

// Read-outs of the iso-surface windows, found by object name: the labels
// "minValue" and "maxValue", the iso-value field "isoSurfaceValue" and the
// sampling-step field "samplingInterval". A window without the child (or a
// null window) is left alone.

class QWidget;

// Each writes the value with 6 significant digits ('g' format).
void showMinValue(QWidget* window, float value);
void showMaxValue(QWidget* window, float value);
void showIsoValue(QWidget* window, float value);

// The "samplingInterval" text as a base-10 integer; 0 when it is not one.
int samplingInterval(QWidget* window);
