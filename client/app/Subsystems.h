// The one place that composes the program: every subsystem's view classes, frame seams and push-client
// services are installed here before the main frame starts.
#pragma once

void InstallSubsystems();
