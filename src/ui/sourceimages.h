#pragma once
// The two small images beside a setpoint or an input that tell whether it is the source of a
// setpoint: an arrow (the source in the present operating mode) and a rest mark (the source in
// another operating mode). show_arrow_image (core/globservices.h) chooses between them.
class QLabel;
class QWidget;

namespace tvx {

enum TSourceImage { source_arrow, source_rest };

// A label that shows the image, hidden until shown.
QLabel* make_source_image(TSourceImage kind, QWidget* parent);

}  // namespace tvx
