#pragma once
// Window texts from the string table. Every window is designed with the ids of
// its texts and calls LoadFormTexts from its load, before it fills its data.
//
// Where the ids live on Qt objects:
//   window           dynamic property "tag" (caption id -> window title)
//   QLabel           property "tag" (caption), tool tip text (tool tip)
//   tab of a tab bar tab data (caption), tab tool tip text (tool tip)
//   list/grid header dynamic property "columnTags" (QStringList, one id per
//                    column), written through the model's setHeaderData
//   toolbar action   tool tip text
//   menu item        the designed text itself ("1001"); separators stay
//   other control    property "tag" (caption, read leniently: "1134abc" is
//                    1134), tool tip text (read leniently, used when >= 1).
//                    The caption goes to a button's text, a group box's
//                    title, or a "caption" property the widget declares.
// Every assignment that cannot be made is skipped and the walk goes on.
#include <optional>

#include <QString>

#include "core/string_ids.h"

class QWidget;

namespace merivo {

void LoadFormTexts(QWidget* form);

// The two conversions of an id text: strict (the whole text is a number,
// blanks around it allowed, rounded to a whole number in the 16-bit range)
// and lenient (the leading number; 0 when there is none).
std::optional<int> StrictId(const QString& text);
int LeadingNumber(const QString& text);

// The string of id as a QString, or nullopt when the table has none.
std::optional<QString> TableText(int id);

// What a window is designed with for the text of id: the id's number, which
// LoadFormTexts turns into the table's text.
QString IdText(int id);

}  // namespace merivo
