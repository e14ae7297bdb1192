#pragma once
// The user changes a drive window's input by keys, whatever kind of input it is: for the tests
// that walk over the inputs of windows they do not know one by one.
class QWidget;

namespace tvx {
class TDriveInput;
}

namespace tvx::test {

// Whether a key can change the input to another valid value now (enabled, shown, takes the
// focus, with more than one value to choose from).
bool key_changeable(TDriveInput* in);

// With the focus in the input: the keys that give it another value and confirm it (Space on
// a check box, Down or Up in a list or a group of options, Up or Down and Enter in a spin box,
// else the end of its range farther from the value it shows typed over the entry, and Enter).
void key_other_value(TDriveInput* in);

// Where the keys for key_other_value go: the input, or for an option of its own that is not
// chosen (a radio button), the chosen option beside it, where Tab stops.
QWidget* key_target(TDriveInput* in);

}  // namespace tvx::test
