#pragma once
// The commands that open the settings, sheet name and function help dialogs.

class CMainFrame;
class SettingsStore;

// Wires the general settings dialog (from a book and from the main window alike), the sheet name
// dialog of the page tab command and the function help (menu and tool bar) to their commands.
// Runs when the main window is made, before it shows any book.
void installDialogs(CMainFrame& frame, SettingsStore& store);

// After a change of the settings the grid shows: every open book formats its numbers again and
// every window draws its book anew.
void showChangedSettings(CMainFrame& frame);
