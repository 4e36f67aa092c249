#pragma once
// The primary pointer's state in one frame.

enum class KeyState { None = 0, Down = 1, Pressed = 2, Up = 3 };
