// The on-screen display's query table and render modules, filled by InstallModuleWiring after the
// scene's modules (the display wraps the fade's draw to follow the screen-covered word).
#pragma once

void InstallOSDWiring();

struct InteractivePitResults;
struct InfoPanelPitStop;

// The pit-stop guidance pages' view of the interactive pit stop's results: speed A is the current
// speed and speed B the panel value (the zone's target, then the summary clock); the two zones'
// fractions and traces in the order they are driven (speed-limit line, then box approach); the
// five phases as the summary lists them (speed limit, box approach, turn-in, gear up, accelerate:
// the last one succeeded when the car was not stalled by an early accelerate) with their
// millisecond charges; the total adds the time from pit entry to accelerating. False when no stop
// is followed.
bool CopyPitStopGuidance(const InteractivePitResults& in, InfoPanelPitStop* out);
