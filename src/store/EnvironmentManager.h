#pragma once
// The environments: sets of scene pieces to show, hide, re-material or clone, each with its own rope colours
// (rope position i takes colour i, on the rope templates and on the live ropes) and its own backdrop and
// light. Entry i is the environment of ItemID i on the store's environment page; 5 is the default.
//
// Switching destroys the clones the last switch made and applies the new entry. Applying the entry that is
// already on (each time a store page shows it) keeps its clones rather than making them anew.

#include <string>
#include <vector>

#include "platform/render/Material.h"
#include "platform/scene/World.h"

class LevelManager;
namespace platform {
class Camera;
class Light;
}  // namespace platform

// One scene piece as an environment uses it.
struct EnvorimentInfo {
    platform::ObjRef Object;
    platform::ObjRef InsObj;         // the clone the last application made, if any
    bool Close = false;              // hidden in this environment
    bool instantiate = false;        // a clone of the piece is made on application
    platform::MaterialPtr Material;  // given to the piece's active renderers; null leaves them

    EnvorimentInfo() = default;
    EnvorimentInfo(platform::GameObject* obj, platform::MaterialPtr material)
        : Object(obj), Material(std::move(material)) {}
    // Materials, visibility, then the clone (when makeClone).
    void SetActive(bool makeClone = true);
};

// The sky and light of an environment (the camera's backdrop gradient and the directional light's colours).
struct EnvironmentLook {
    bool set = false;
    platform::Color backdropTop{1, 1, 1, 1}, backdropBottom{1, 1, 1, 1};
    platform::Color light{1, 1, 1, 1}, skyAmbient{1, 1, 1, 1}, groundAmbient{1, 1, 1, 1};
    float lightIntensity = 1;
};

struct CompleteEnvoriment {
    std::vector<EnvorimentInfo> Envoriments;
    std::vector<platform::MaterialPtr> RopeMaterials;  // main colour of entry i: the colour of rope i
    std::string Name;
    EnvironmentLook Look;

    CompleteEnvoriment() = default;
    CompleteEnvoriment(std::vector<EnvorimentInfo> envoriments,
                       std::vector<platform::MaterialPtr> ropeMaterials)
        : Envoriments(std::move(envoriments)), RopeMaterials(std::move(ropeMaterials)) {}
};

class EnvironmentManager : public platform::ComponentT<EnvironmentManager> {
  public:
    static constexpr std::string_view kTypeName = "EnvironmentManager";
    static constexpr int kDefaultEnvironment = 5;

    // ---- Set in the scene
    std::vector<CompleteEnvoriment> EnvorimentInfo;
    platform::Ref<::LevelManager> mLevelManager;
    platform::Ref<platform::Camera> mCamera;
    platform::Ref<platform::Light> mLight;

    // Switches to entry `envorimentIndex`; an index outside the list takes the default (5).
    void SetEnvoriment(int envorimentIndex);
    // Applies one entry without removing clones.
    void SetEnvoriment(CompleteEnvoriment& info);

    // The entry applied last (-1 before the first).
    int CurrentIndex() const { return mCurrent; }
    // Clones alive now, over every entry.
    int CloneCount() const;

    void OnCloned(const platform::CloneMap& map) override;

  private:
    void Apply(CompleteEnvoriment& info, bool makeClones);
    int mCurrent = -1;
};
