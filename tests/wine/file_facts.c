// SPDX-License-Identifier: Apache-2.0
// What Windows reads from the files the release ships, one NAME=VALUE line (UTF-8) each:
//
//   wine file_facts.exe version FILE.exe    the version resource as Explorer's Details tab shows it:
//                                           the fixed file and product versions, the strings of
//                                           the first translation, and the number of icons
//   wine file_facts.exe shortcut FILE.lnk…  each shortcut's target, arguments and icon, the names
//                                           NAME.lnk:Target and so on
//
// Exit status 1 when the file has no version resource or a file is no shortcut. Built and run by
// scripts/test-windows.sh.
#define COBJMACROS
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>

static void print_utf8(const wchar_t* prefix, const wchar_t* name, const wchar_t* value) {
    char out[4096];
    wchar_t line[2048];
    _snwprintf(line, 2048, L"%ls%ls=%ls\n", prefix, name, value);
    line[2047] = 0;
    const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, out, sizeof out, NULL, NULL);
    if (n > 1)
        fwrite(out, 1, (size_t)(n - 1), stdout);
}

static void print_version(const wchar_t* name, DWORD ms, DWORD ls) {
    wchar_t text[64];
    _snwprintf(text, 64, L"%u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
    print_utf8(L"", name, text);
}

static int version(const wchar_t* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0)
        return 1;
    void* info = malloc(size);
    if (!info || !GetFileVersionInfoW(file, 0, size, info))
        return 1;

    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (VerQueryValueW(info, L"\\", (void**)&fixed, &length) && fixed) {
        print_version(L"FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        print_version(L"PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }

    struct {
        WORD language;
        WORD codePage;
    }* translation = NULL;
    if (VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void**)&translation, &length) &&
        length >= sizeof *translation) {
        static const wchar_t* names[] = {L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",
                                         L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};
        for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
            wchar_t path[128];
            _snwprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                       names[i]);
            wchar_t* value = NULL;
            if (VerQueryValueW(info, path, (void**)&value, &length) && value)
                print_utf8(L"", names[i], value);
        }
    }

    wchar_t count[16];
    _snwprintf(count, 16, L"%u", ExtractIconExW(file, -1, NULL, NULL, 0));
    print_utf8(L"", L"ICONS", count);
    free(info);
    return 0;
}

static int shortcut(const wchar_t* file) {
    int status = 1;
    IShellLinkW* link = NULL;
    IPersistFile* persist = NULL;
    wchar_t prefix[MAX_PATH];
    const wchar_t* name = wcsrchr(file, L'\\');
    _snwprintf(prefix, MAX_PATH, L"%ls:", name ? name + 1 : file);
    prefix[MAX_PATH - 1] = 0;
    if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void**)&link)) &&
        SUCCEEDED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void**)&persist)) &&
        SUCCEEDED(IPersistFile_Load(persist, file, STGM_READ))) {
        wchar_t text[MAX_PATH * 2];
        int icon = 0;
        if (SUCCEEDED(IShellLinkW_GetPath(link, text, MAX_PATH * 2, NULL, SLGP_RAWPATH)))
            print_utf8(prefix, L"Target", text);
        if (SUCCEEDED(IShellLinkW_GetArguments(link, text, MAX_PATH * 2)))
            print_utf8(prefix, L"Arguments", text);
        if (SUCCEEDED(IShellLinkW_GetIconLocation(link, text, MAX_PATH * 2, &icon)))
            print_utf8(prefix, L"Icon", text);
        status = 0;
    }
    if (persist)
        IPersistFile_Release(persist);
    if (link)
        IShellLinkW_Release(link);
    return status;
}

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 3 && wcscmp(argv[1], L"version") == 0)
        return version(argv[2]);
    if (argc >= 3 && wcscmp(argv[1], L"shortcut") == 0) {
        int status = 0;
        CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        for (int i = 2; i < argc; ++i)
            status |= shortcut(argv[i]);
        CoUninitialize();
        return status;
    }
    fputs("usage: file_facts version FILE | shortcut FILE...\n", stderr);
    return 2;
}
