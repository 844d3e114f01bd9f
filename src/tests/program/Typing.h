#pragma once
// Keys for the tests of the whole program, as the keyboard delivers them.

#include <string>

namespace qz::prog
{

// Types a key (press, then release) to the widget that takes keys now: the open menu while one is
// open, else the window that has the focus. modifiers are Qt's (Qt::AltModifier...); text is what
// the key writes. The messages are not run: a key may start a modal loop, which the caller awaits.
void TypeKey(int qtKey, int modifiers = 0, const std::string& text = std::string());
// Types the text letter by letter into the window that has the focus (the messages not run).
void TypeText(const std::string& text);

} // namespace qz::prog
