#pragma once

// Registers the windows' pictures; called by each window before it builds itself.
void InitFormResources();
