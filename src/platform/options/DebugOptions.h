#pragma once
// The registry behind the debug options panel: option containers register their properties by category,
// with a range where one applies. The panel, scripts ("set \"Level Options.Level\" 4") and tests change
// values through the registry so the container's own setter (and its notification) runs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class OptionKind { Float, Int, Bool, Action };

struct OptionProperty {
    std::string category;  // "Level Options"
    std::string name;      // "Level"
    OptionKind kind = OptionKind::Float;
    float min = 0, max = 0;           // the panel's range; min == max means none
    std::function<double()> get;      // Float, Int, Bool (0 / 1)
    std::function<void(double)> set;  // Float, Int, Bool
    std::function<void()> invoke;     // Action
    const void* owner = nullptr;      // the container, for Unregister
};

class DebugOptions {
  public:
    static DebugOptions& Instance();

    void Add(OptionProperty property);
    void Unregister(const void* owner);
    void Clear() { mProperties.clear(); }
    const std::vector<OptionProperty>& Properties() const { return mProperties; }
    OptionProperty* Find(std::string_view category, std::string_view name);
    // "Category.Name"; the category may itself contain dots only before the last one.
    OptionProperty* Find(std::string_view qualifiedName);

    // Sets a property from text ("4", "2.5", "true") or invokes an action. False with a message when the
    // property does not exist or the text does not fit its kind.
    bool SetFromText(std::string_view qualifiedName, std::string_view value, std::string* error = nullptr);

  private:
    std::vector<OptionProperty> mProperties;
};

}  // namespace platform
