// The modal value-entry dialog of the controls (template 167, edit field 1017).
#pragma once

#include <windows.h>

class CControl;

const int kValueEntryDialog = 167;
const int kValueEntryEdit = 1017;

// lParam: the control whose value is entered (null: the control of the entry under way).
INT_PTR CALLBACK ValueEntryDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
