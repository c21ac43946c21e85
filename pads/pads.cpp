// Placeholder until the pads land.
#include "pads/pads.h"

const std::array<PadMapRow, 6> PadMap = {{
    {1, VoiceId::Green},
    {2, VoiceId::Red},
    {3, VoiceId::Yellow},
    {4, VoiceId::Bass},
    {5, VoiceId::Orange},
    {0, VoiceId::Blue},
}};

void ListControllers() {}
void ScanPads() {}
