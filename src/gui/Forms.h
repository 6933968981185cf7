#pragma once

// The program's two windows, created once at start-up and kept until the end.
class TfrmVDRK4;
class TfrmAbout;

extern TfrmVDRK4* frmVDRK4;
extern TfrmAbout* frmAbout;

// Registers the windows' pictures; called by each window before it builds itself.
void InitFormResources();
