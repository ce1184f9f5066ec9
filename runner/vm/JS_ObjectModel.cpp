#include "vm/JS_ObjectModel.h"

#include <string>

#include "core/TypedValue_Convert.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Object.h"

namespace {

class ObjectModel final : public IScriptObjectModel {
public:
    // The core asks with no preferred type: the object's own default-value order decides.
    int ToPrimitive(TypedValue& result, const TypedValue& object) override {
        return F_JS_ToPrimitive(result, object, JS_HINT_NONE);
    }
    void AppendText(TextBuffer& buffer, QBObjectBase* object) override {
        std::string text;
        if (JS_ToStdString(text, JS_ObjectValue(object)) == JS_DONE) TextBuffer_Append(buffer, text.c_str());
    }
};

}  // namespace

IScriptObjectModel& JS_ObjectModel() {
    static ObjectModel model;
    return model;
}
