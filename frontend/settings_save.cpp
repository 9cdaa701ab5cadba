// The controls into the settings object and settings files.
#include "mainform.h"

bool TMainFormQelevand::ControlsToSettings() { return true; }

bool TMainFormQelevand::SaveSettingsFile(const QString&) { return true; }

void TMainFormQelevand::AssociatedSettingsName() {}
