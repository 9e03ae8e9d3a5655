// Carrying a field's settings over to the field of another table.
#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/records/VaskMemTable.h"

namespace kurofel {

// Copies the display and edit settings that every field has, then the settings of each field kind,
// then runs the setup event on the target.
void TVaskMemTable::CopyFieldProperties(const TField& source, TField& target) {
    // These common settings are copied whatever the types of the two fields.
    target.SetEditMask(source.EditMask());
    target.SetDisplayWidth(source.DisplayWidth());
    target.SetDisplayLabel(source.DisplayLabel());
    target.SetReadOnly(source.ReadOnly());
    target.SetVisible(source.Visible());
    target.SetDefaultExpression(source.DefaultExpression());
    // Each kind's settings are copied only when both the source and the target are of that kind,
    // checked by a dynamic_cast on each; a mismatch skips them without notice.
    const auto* numericSource = dynamic_cast<const TNumericField*>(&source);
    if (auto* numeric = dynamic_cast<TNumericField*>(&target); numeric && numericSource) {
        numeric->SetDisplayFormat(numericSource->DisplayFormat());
        numeric->SetEditFormat(numericSource->EditFormat());
    }
    const auto* integerSource = dynamic_cast<const TIntegerField*>(&source);
    if (auto* integer = dynamic_cast<TIntegerField*>(&target); integer && integerSource) {
        integer->SetMinValue(integerSource->MinValue());
        integer->SetMaxValue(integerSource->MaxValue());
    }
    const auto* floatSource = dynamic_cast<const TFloatField*>(&source);
    if (auto* number = dynamic_cast<TFloatField*>(&target); number && floatSource) {
        number->SetCurrency(floatSource->Currency());
    }
    const auto* dateSource = dynamic_cast<const TDateTimeField*>(&source);
    if (auto* date = dynamic_cast<TDateTimeField*>(&target); date && dateSource) {
        date->SetDisplayFormat(dateSource->DisplayFormat());
    }
    const auto* booleanSource = dynamic_cast<const TBooleanField*>(&source);
    if (auto* boolean = dynamic_cast<TBooleanField*>(&target); boolean && booleanSource) {
        boolean->SetDisplayValues(booleanSource->DisplayValues());
    }
    // The event runs last, so whatever it sets on the target overrides the copied values; with no
    // event assigned, this step is skipped.
    if (OnSetupFieldProperties) {
        OnSetupFieldProperties(*this, target);
    }
}

} // namespace kurofel
