#pragma once

// Identifiers of the dialogs, their controls, the About item and the icon.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDM_ABOUTBOX = 0x0010,
    IDD_ABOUTBOX = 100,
    IDS_ABOUTBOX = 101,
    IDD_TAVIMO_DIALOG = 102,
    IDR_MAINFRAME = 128,
    IDC_FILETREE = 1000,
    IDC_RADIO_USER = 1001,
    IDC_RADIO_LUNG = 1002,
    IDC_RADIO_BONE = 1003,
    IDC_RADIO_DEFAULT = 1004,
    IDC_RADIO_SOFTTISSUE = 1005,
    IDC_RADIO_MIXT = 1006,
    IDC_SLIDER_LEVEL = 1007,
    IDC_SLIDER_WIDTH = 1008,
    IDC_EDIT_LEVEL = 1009,
    IDC_EDIT_WIDTH = 1010,
    IDC_EDIT_ZOOM = 1012,
    IDC_VIEW = 1013,
    IDC_FOLDERTREE = 1014,
    IDC_STATUS = 1015,
    IDC_SPIN_ZOOM = 1016,
    ID_HELP = 0xE146,
};

// The string table.
inline constexpr const char* kAboutItemText = "關於 Tavimo(&A)...";
