/*
 * Exercises GamepadRumble against a controller that exists only inside SDL, so the motor values
 * can be compared exactly without hardware. A request goes from Play or Update through SDL's
 * rumble call into the virtual pad's callback, which appends the pair to a list that the tests
 * compare. The fixture starts SDL's controller subsystem before each test; a test then attaches
 * the pad and builds its GamepadRumble. Time passes only through the seconds given to Update, so
 * nothing sleeps.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/haptics/GamepadRumble.h"

using namespace platform;

namespace {

// A virtual game controller whose motors write down what they were told.
struct VirtualPad {
    std::vector<std::pair<int, int>> motors;  // (low, high), 0..65535, each change the device saw
    // SDL's device index while attached, -1 otherwise; Detach relies on it to know whether there
    // is anything to remove.
    int index = -1;

    // SDL passes back the userdata pointer given in Attach, which is how a static function finds
    // its pad. Returning 0 reports success to SDL.
    static int OnRumble(void* self, Uint16 low, Uint16 high) {
        static_cast<VirtualPad*>(self)->motors.emplace_back(low, high);
        return 0;
    }
    bool Attach() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        // SDL keeps this raw pointer, so the pad must stay at the same address and outlive its
        // attachment.
        d.userdata = this;
        d.Rumble = &OnRumble;
        index = SDL_JoystickAttachVirtualEx(&d);
        return index >= 0;
    }
    // May be called twice: a test that unplugs the pad itself leaves -1 behind, and the call in
    // TearDown then does nothing. The motors list is kept, so it spans several attachments.
    void Detach() {
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
};

HapticRequest Transient(float intensity, float sharpness, bool rumble) {
    HapticRequest r;
    r.type = HapticRequest::Type::Transient;
    r.intensity = intensity;
    r.sharpness = sharpness;
    r.rumble = rumble;
    return r;
}

// Holds only a pointer to the pattern, so the caller's pattern must outlive the request. The
// repeat value counts extra passes: 0 plays once, 1 plays twice.
HapticRequest Pattern(const HapticPattern& p, int repeat) {
    HapticRequest r;
    r.type = HapticRequest::Type::Pattern;
    r.pattern = &p;
    r.repeat = repeat;
    return r;
}

class GamepadRumbleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No window and no real devices: only the virtual pad the test attaches.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        SDL_SetHint("SDL_JOYSTICK_LINUX_CLASSIC", "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        // Detached while the subsystem is still running, and before the pad that SDL points to is
        // destroyed.
        pad.Detach();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    VirtualPad pad;
};

TEST_F(GamepadRumbleTest, WithNoControllerEveryRequestIsDeclined) {
    // A real device could be picked up and accept the requests, which would defeat the
    // expectations below.
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real controller is attached";
    GamepadRumble rumble;
    HapticPattern p;
    p.rumble = {{0.1f, 1, 1}};
    EXPECT_FALSE(rumble.Connected());
    EXPECT_FALSE(rumble.Play(Transient(1, 0, true)));
    EXPECT_FALSE(rumble.Play(Pattern(p, 0)));
    EXPECT_FALSE(rumble.Playing());
}

TEST_F(GamepadRumbleTest, TransientsThatAskForRumbleReachTheMotorsAndPresetsDoNot) {
    ASSERT_TRUE(pad.Attach()) << SDL_GetError();
    GamepadRumble rumble;
    ASSERT_TRUE(rumble.Connected());

    HapticRequest preset;
    preset.preset = HapticPreset::Success;
    // The pad is connected, so this refusal comes from the kind of request, and the empty motor
    // list shows nothing was sent.
    EXPECT_FALSE(rumble.Play(preset));
    EXPECT_FALSE(rumble.Play(Transient(0.75f, 0.25f, false)));
    EXPECT_TRUE(pad.motors.empty());

    EXPECT_TRUE(rumble.Play(Transient(0.75f, 0.25f, true)));
    const RumbleStep s = GamepadRumble::TransientStep(0.75f, 0.25f);
    // Intensity is split by sharpness: low is 0.75 * (1 - 0.25) = 0.5625 and high is 0.75 * 0.25 =
    // 0.1875.
    EXPECT_FLOAT_EQ(s.low, 0.5625f);
    EXPECT_FLOAT_EQ(s.high, 0.1875f);
    EXPECT_FLOAT_EQ(s.seconds, 0.1f);
    ASSERT_EQ(pad.motors.size(), 1u);
    // Scaled to 65535 and rounded to nearest: 0.5625 gives 36863.4, so 36863, and 0.1875 gives
    // 12287.8, so 12288.
    EXPECT_EQ(pad.motors[0], std::make_pair(36863, 12288));

    // Unplugged: declined, and the next controller plugged in is taken.
    pad.Detach();
    EXPECT_FALSE(rumble.Play(Transient(0.75f, 0.25f, true)));
    ASSERT_TRUE(pad.Attach());
    EXPECT_TRUE(rumble.Play(Transient(1, 1, true)));
    // Full sharpness leaves nothing for the low motor. The last entry is checked because the list
    // still holds the value from before the unplugging.
    EXPECT_EQ(pad.motors.back(), std::make_pair(0, 65535));
}

TEST_F(GamepadRumbleTest, APatternPlaysItsWaveformStepByStepForEachPassThenStops) {
    ASSERT_TRUE(pad.Attach()) << SDL_GetError();
    GamepadRumble rumble;
    HapticPattern p;
    p.rumble = {{0.1f, 1, 0}, {0.0f, 0.2f, 0.2f}, {0.05f, 0, 0.5f}};  // a zero-length step is passed over
    ASSERT_TRUE(rumble.Play(Pattern(p, 1)));
    // Half strength is 32767.5 before rounding, hence 32768.
    const std::pair<int, int> first{65535, 0}, second{0, 32768};
    // (seconds of real time, motors the device has seen so far)
    const struct {
        double dt;
        std::vector<std::pair<int, int>> motors;
        bool playing;
    } steps[] = {
        {0.05, {first}, true},
        {0.06, {first, second}, true},
        {0.05, {first, second, first}, true},
        {0.10, {first, second, first, second}, true},
        {0.05, {first, second, first, second, {0, 0}}, false},
        {0.50, {first, second, first, second, {0, 0}}, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        // One pass lasts 0.15 s and two last 0.30 s. The running times are 0.05, 0.11, 0.16, 0.26
        // and 0.31, which fall in the first step, the second, the first again, the second again,
        // and past the end, where a single (0, 0) stops the motors.
        rumble.Update(steps[i].dt);
        EXPECT_EQ(pad.motors, steps[i].motors) << "after update " << i;
        EXPECT_EQ(rumble.Playing(), steps[i].playing) << "after update " << i;
    }

    // A pattern with no gamepad form is declined; one running when the pad goes just ends.
    HapticPattern phoneOnly;
    phoneOnly.androidTimings = {0, 50};
    phoneOnly.androidAmplitudes = {0, 255};
    EXPECT_FALSE(rumble.Play(Pattern(phoneOnly, 0)));
    ASSERT_TRUE(rumble.Play(Pattern(p, 0)));
    pad.Detach();
    rumble.Update(0.01);
    EXPECT_FALSE(rumble.Playing());
}

}  // namespace
