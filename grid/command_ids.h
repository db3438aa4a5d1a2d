#pragma once
// The one list of command ids, for the view's commands and the window's alike: the grid names
// its commands by them and the shell builds its menus, tool bar and keys on them.

// The numbers are the ones the native resources have always used, so that stored bar states and
// user habits (and the tests) can rely on them.
namespace cmd {
enum : int {
    // File
    FileNew = 57600,
    FileOpen = 57601,
    FileClose = 57602,
    FileSave = 57603,
    FileSaveAs = 57604,
    FilePrintSetup = 57606,
    FilePrint = 57607,
    FilePrintDirect = 57608,
    FilePrintPreview = 57609,
    FileMruFirst = 57616,
    FileMruLast = 57631,
    PageSetup = 32841,
    AppExit = 57665,
    // Edit
    EditUndo = 57643,
    EditRedo = 57644,
    EditCopy = 57634,
    EditCut = 57635,
    EditPaste = 57637,
    PasteValues = 32772,
    ClipboardPaste = 32834,
    ClipboardCopyValues = 32837,
    ClipboardCopyFormulas = 32838,
    EditFind = 32870,
    EditReplace = 32871,
    FindNext = 32872,
    FindPrevious = 32873,
    // View
    ViewToolBar = 59392,
    ViewStatusBar = 59393,
    // Settings
    CellFormat = 32782,
    GeneralSettings = 32781,
    Recalculate = 32839,
    // Operations
    InsertRows = 32783,
    InsertColumns = 32784,
    InsertPage = 32806,
    DeleteRows = 32797,
    DeleteColumns = 32796,
    DeletePage = 32807,
    Cut = 32789,
    PasteFormulas = 32790,
    PasteValuesOnly = 32793,
    PasteAttributes = 32794,
    RuledLines = 32833,
    PageTabSet = 32829,
    PageTabDelete = 32832,
    // Window
    WindowNew = 57648,
    WindowArrange = 57649,
    WindowCascade = 57650,
    WindowTile = 57651,
    NextPane = 57680,
    PreviousPane = 57681,
    // Help and tool bar
    AppAbout = 57664,
    Help = 32808,
    FunctionHelp = 1012,
    GoToPageOne = 1049,
    Magnifier = 32828,
};
}  // namespace cmd
