#pragma once
// The demo sets' names, in the order the generator makes them. The generator names its kits from
// here, and tools/demo_sets/CMakeLists.txt reads the names for the build's outputs.

inline constexpr int kDemoKitCount = 2;
inline constexpr const char* kDemoKitNames[kDemoKitCount] = {"Synth Kit", "Electro Kit"};
