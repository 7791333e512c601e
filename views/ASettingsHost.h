// What the settings views need of the window that holds them. The main window implements
// it; the views find it by a type test on Window(), so they never depend on the shell.
#pragma once

class BMessage;

class ASettingsHost {
public:
	virtual ~ASettingsHost() = default;

	/// The window's live settings record (null before it is loaded). Callers only copy it.
	virtual BMessage* SettingsRecord() = 0;
	/// Lays the window's views out again, or closes the window when nothing is left to
	/// show; on the window's own thread that close does not return.
	virtual void Reorganize() = 0;
	/// Makes the settings record an equal copy of newSettings and saves it; the caller
	/// keeps newSettings.
	virtual void ChangeSettings(BMessage* newSettings) = 0;
};
