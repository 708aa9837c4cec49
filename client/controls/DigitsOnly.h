// A box for a count: what it takes while the user types or pastes.
#pragma once

class QLineEdit;

namespace controls {

// Typed keys other than digits are not taken, and a pasted text that holds anything but digits is not
// taken at all (the box keeps what it had). maxDigits (at most 9) bounds the length, so no text the box
// holds passes the range of an int. The number it holds is read on OK by the typed-number rule
// (foundation/TypedNumber.h).
void DigitsOnly(QLineEdit* box, int maxDigits);

} // namespace controls
