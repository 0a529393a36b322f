// The render system's and the scene modules' reads of the cameras, the kernel and the race: the
// motion blur of the present colour, the frame capture, and when and for which cars the car
// trails are drawn.
#pragma once

void InstallRenderWiring();
