// Message boxes: an SDL box when a display exists, and always the same text on standard
// error, so messages are seen (and logged) with or without a screen.
#pragma once

enum class BoxIcon { Exclamation, Stop, Information };

void messageBox(const char* text, const char* caption, BoxIcon icon);

// Yes/No question; true for Yes. Without a display the answer is Yes.
bool askYesNo(const char* text, const char* caption);
// Replaces how askYesNo gets its answer (tests); null restores the box.
void setYesNoAnswer(bool (*answer)(const char* text, const char* caption));
