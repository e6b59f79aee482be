#pragma once

class QLineEdit;

// The key filter of amount and number boxes. `keyAscii` is the character code of the key;
// the result is the code the box shall receive, 0 when the key is refused. Digits, backspace
// (8), Enter (13) and "-" pass anywhere; "." passes unless the box already holds a point
// ("小数点已经存在"); anything else is refused with "只能输入数字和小数点".
int NumericKeyFilter(int keyAscii, QLineEdit* box);

// Routes the box's typed characters through NumericKeyFilter: key presses that type a
// character (control shortcuts such as paste count as their control codes) and input-method
// commits, character by character. Keys that type nothing (arrows, Delete, Tab, Escape) pass
// untouched; Enter passes to the box, whose owner moves the focus on.
void InstallNumericKeyFilter(QLineEdit* box);
