// Resource and control numbers of the controller downloader.
#pragma once

constexpr unsigned IDD_CTLWRIGHT_DIALOG = 102;
constexpr unsigned IDR_MAINFRAME = 129;

constexpr int IDC_BTN_GETVERSION = 1000;
constexpr int IDC_BTN_RUN = 1001;
constexpr int IDC_BTN_DOWNLOAD_MODE = 1002;
constexpr int IDC_BTN_REBOOT = 1003;
constexpr int IDC_BTN_EXIT = 1004;
constexpr int IDC_EDIT_LOG = 1005;
constexpr int IDC_STATIC_VERSION = 1006;
