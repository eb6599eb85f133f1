; The Windows installer, waypatch-setup-x64.exe, made by scripts/build-windows.sh from the files of
; the portable folder:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0.1 -DICON=waypatch.ico -DFILES=files.nsh
;            -DUNFILES=unfiles.nsh -DOUTFILE=waypatch-setup-x64.exe waypatch-setup.nsi
;
; Its pages speak the language of Windows' interface as the programs map it: 繁體中文 for zh-TW,
; zh-HK and zh-MO, 简体中文 for zh-CN and zh-SG, English for any other; /LANG=1028, 2052 or 1033 on
; the command line chooses (a silent install names its shortcuts in that language).
; FILES installs each file of the folder, UNFILES deletes exactly those again: the uninstaller never
; removes a folder with what else is in it, whatever folder was chosen.
;
; It installs for the current user, without administrator rights, unless its first page or
; /ALLUSERS asks for every user of the machine (then it asks Windows for the rights). /CURRENTUSER,
; /S (silent) and /D=FOLDER (last on the line) work as in every NSIS installer; the uninstaller
; takes /S too. A silent /ALLUSERS without administrator rights ends with exit code 740.

; A 64-bit installer: the programs are 64-bit, and a 32-bit one would land in the 32-bit views of
; Program Files and the registry.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define PRODUCT "Waypatch"
!define PUBLISHER "The Waypatch developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Waypatch"
!define MENU_FOLDER "$SMPROGRAMS\Waypatch"
; The arguments the shortcuts pass to waypatch.exe: the station window, and the user's guide.
!define STATION_ARGUMENT "--station"
!define GUIDE_ARGUMENT "--guide"
; What Windows answers when a program needs rights it was not given.
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "GPS Driving Safety Warner Upgrade Tool Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}. Apache License 2.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "GPS行车安全警示器升级工具 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright 2026 ${PUBLISHER}. Apache License 2.0"
VIAddVersionKey /LANG=1028 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1028 "FileDescription" "GPS行車安全警示器升級工具 安裝程式"
VIAddVersionKey /LANG=1028 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1028 "LegalCopyright" "Copyright 2026 ${PUBLISHER}. Apache License 2.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\waypatch.exe"

Var AllUsers    ; 1: for every user of the machine
Var ModeGiven   ; 1: /ALLUSERS or /CURRENTUSER on the command line
Var DirGiven    ; 1: /D= chose the folder
Var ForMe
Var ForEveryone

!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the one NSIS falls back on; .onInit chooses as the programs do.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"

LangString NeedAdmin ${LANG_ENGLISH} "Installing for every user needs administrator rights."
LangString NeedAdmin ${LANG_SIMPCHINESE} "为所有用户安装需要管理员权限。"
LangString NeedAdmin ${LANG_TRADCHINESE} "為所有使用者安裝需要系統管理員權限。"
LangString ModeTitle ${LANG_ENGLISH} "Choose how to install"
LangString ModeTitle ${LANG_SIMPCHINESE} "选择安装方式"
LangString ModeTitle ${LANG_TRADCHINESE} "選擇安裝方式"
LangString ModeQuestion ${LANG_ENGLISH} "Whom is $(^NameDA) installed for?"
LangString ModeQuestion ${LANG_SIMPCHINESE} "为谁安装 $(^NameDA)？"
LangString ModeQuestion ${LANG_TRADCHINESE} "為誰安裝 $(^NameDA)？"
LangString ForMeText ${LANG_ENGLISH} "Just for me (no administrator rights needed)"
LangString ForMeText ${LANG_SIMPCHINESE} "只为我安装（不需要管理员权限）"
LangString ForMeText ${LANG_TRADCHINESE} "只為我安裝（不需要系統管理員權限）"
LangString ForEveryoneText ${LANG_ENGLISH} "For every user of this computer (needs administrator rights)"
LangString ForEveryoneText ${LANG_SIMPCHINESE} "为这台电脑的所有用户安装（需要管理员权限）"
LangString ForEveryoneText ${LANG_TRADCHINESE} "為這台電腦的所有使用者安裝（需要系統管理員權限）"
LangString NoAdmin ${LANG_ENGLISH} "Without administrator rights it cannot be installed for every user.$\r$\nChoose $\"Just for me$\", or run the installer as administrator."
LangString NoAdmin ${LANG_SIMPCHINESE} "没有得到管理员权限，不能为所有用户安装。$\r$\n请选择“只为我安装”，或者以管理员身份运行安装程序。"
LangString NoAdmin ${LANG_TRADCHINESE} "沒有得到系統管理員權限，不能為所有使用者安裝。$\r$\n請選擇「只為我安裝」，或者以系統管理員身分執行安裝程式。"
LangString UninstallNeedsAdmin ${LANG_ENGLISH} "Uninstalling $(^NameDA) installed for every user needs administrator rights."
LangString UninstallNeedsAdmin ${LANG_SIMPCHINESE} "卸载为所有用户安装的 $(^NameDA) 需要管理员权限。"
LangString UninstallNeedsAdmin ${LANG_TRADCHINESE} "解除安裝為所有使用者安裝的 $(^NameDA) 需要系統管理員權限。"
LangString DisplayName ${LANG_ENGLISH} "${PRODUCT} GPS Driving Safety Warner Upgrade Tool"
LangString DisplayName ${LANG_SIMPCHINESE} "${PRODUCT} GPS行车安全警示器升级工具"
LangString DisplayName ${LANG_TRADCHINESE} "${PRODUCT} GPS行車安全警示器升級工具"
; The shortcuts' names; the uninstaller deletes those of every language.
LangString SingleLink ${LANG_ENGLISH} "Upgrade one device"
LangString SingleLink ${LANG_SIMPCHINESE} "单台升级"
LangString SingleLink ${LANG_TRADCHINESE} "單台升級"
LangString StationLink ${LANG_ENGLISH} "Upgrade several devices"
LangString StationLink ${LANG_SIMPCHINESE} "多台升级"
LangString StationLink ${LANG_TRADCHINESE} "多台升級"
LangString GuideLink ${LANG_ENGLISH} "User's guide"
LangString GuideLink ${LANG_SIMPCHINESE} "用户指南"
LangString GuideLink ${LANG_TRADCHINESE} "使用者指南"
LangString UninstallLink ${LANG_ENGLISH} "Uninstall"
LangString UninstallLink ${LANG_SIMPCHINESE} "卸载"
LangString UninstallLink ${LANG_TRADCHINESE} "解除安裝"

; The language of Windows' interface as the programs map it; /LANG= chooses.
!macro ChooseLanguage
    System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
    IntOp $1 $0 & 0x3FF ; the primary language
    StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${If} $1 == 0x04
        ${If} $0 == 1028 ; zh-TW
        ${OrIf} $0 == 3076 ; zh-HK
        ${OrIf} $0 == 5124 ; zh-MO
        ${OrIf} $0 == 31748 ; zh-Hant
            StrCpy $LANGUAGE ${LANG_TRADCHINESE}
        ${Else}
            StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
        ${EndIf}
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/LANG=" $R1
    ${IfNot} ${Errors}
        ${If} $R1 == ${LANG_ENGLISH}
        ${OrIf} $R1 == ${LANG_SIMPCHINESE}
        ${OrIf} $R1 == ${LANG_TRADCHINESE}
            StrCpy $LANGUAGE $R1
        ${EndIf}
    ${EndIf}
!macroend

; ---- install mode ----------------------------------------------------------------------------------

!macro IsAdmin RESULT
    UserInfo::GetAccountType
    Pop ${RESULT}
!macroend

; Where the mode puts things: the shell folders and SHCTX (HKCU or HKLM), and the folder offered
; unless /D= chose one: where an earlier install of the same mode is, else the usual place.
Function ApplyMode
    ${If} $AllUsers == 1
        SetShellVarContext all
        StrCpy $1 "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
        SetShellVarContext current
        StrCpy $1 "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
    ${If} $DirGiven != 1
        ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 == ""
            StrCpy $0 $1
        ${EndIf}
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

; Starts this installer again with administrator rights, for every user. Returns only when Windows
; did not give them (the user said no).
Function RestartForEveryone
    ${If} $DirGiven == 1
        ExecShell "runas" "$EXEPATH" '/ALLUSERS /LANG=$LANGUAGE /D=$INSTDIR'
    ${Else}
        ExecShell "runas" "$EXEPATH" "/ALLUSERS /LANG=$LANGUAGE"
    ${EndIf}
    ${IfNot} ${Errors}
        Quit
    ${EndIf}
FunctionEnd

Function .onInit
    !insertmacro ChooseLanguage
    ${If} $INSTDIR != ""
        StrCpy $DirGiven 1
    ${EndIf}
    StrCpy $AllUsers 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        StrCpy $ModeGiven 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CURRENTUSER" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
        StrCpy $ModeGiven 1
    ${EndIf}
    ${If} $AllUsers == 1
        !insertmacro IsAdmin $R2
        ${If} $R2 != "Admin"
            ${If} ${Silent}
                SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
                Quit
            ${EndIf}
            ClearErrors
            Call RestartForEveryone
            MessageBox MB_ICONSTOP "$(NeedAdmin)"
            Quit
        ${EndIf}
    ${EndIf}
    Call ApplyMode
FunctionEnd

Function ModePage
    ${If} $ModeGiven == 1
        Abort ; the command line chose
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeQuestion)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 0 100% 14u "$(ForMeText)"
    Pop $ForMe
    ${NSD_CreateRadioButton} 0 20u 100% 14u "$(ForEveryoneText)"
    Pop $ForEveryone
    ${If} $AllUsers == 1
        ${NSD_Check} $ForEveryone
    ${Else}
        ${NSD_Check} $ForMe
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ForEveryone $0
    ${If} $0 == ${BST_CHECKED}
        !insertmacro IsAdmin $R2
        ${If} $R2 != "Admin"
            ClearErrors
            Call RestartForEveryone
            MessageBox MB_ICONEXCLAMATION "$(NoAdmin)"
            Abort
        ${EndIf}
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call ApplyMode
FunctionEnd

; ---- install ---------------------------------------------------------------------------------------

Section
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; A distributor's trusted keys, given in a keys folder beside the installer, go into the keys
    ; folder beside the programs, with the feed.url that names the vendor's feed when there is one.
    ; The uninstaller leaves them: they are the distributor's, not ours.
    ${If} ${FileExists} "$EXEDIR\keys\*.pub"
        CreateDirectory "$INSTDIR\keys"
        CopyFiles /SILENT "$EXEDIR\keys\*.pub" "$INSTDIR\keys"
        ${If} ${FileExists} "$EXEDIR\keys\feed.url"
            CopyFiles /SILENT "$EXEDIR\keys\feed.url" "$INSTDIR\keys"
        ${EndIf}
    ${EndIf}

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\$(SingleLink).lnk" "$INSTDIR\waypatch.exe" "" "$INSTDIR\waypatch.exe" 0
    CreateShortcut "${MENU_FOLDER}\$(StationLink).lnk" "$INSTDIR\waypatch.exe" "${STATION_ARGUMENT}" "$INSTDIR\waypatch.exe" 0
    CreateShortcut "${MENU_FOLDER}\$(GuideLink).lnk" "$INSTDIR\waypatch.exe" "${GUIDE_ARGUMENT}" "$INSTDIR\waypatch.exe" 0
    CreateShortcut "${MENU_FOLDER}\$(UninstallLink).lnk" "$INSTDIR\uninstall.exe"

    ; The entry of Windows' list of installed apps.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "$(DisplayName)"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\waypatch.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---- uninstall -------------------------------------------------------------------------------------

; An install for every user is the one the machine's entry names; removing it needs the rights that
; made it.
Function un.onInit
    !insertmacro ChooseLanguage
    SetShellVarContext current
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext all
        !insertmacro IsAdmin $R2
        ${If} $R2 != "Admin"
            ${If} ${Silent}
                SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
                Quit
            ${EndIf}
            ClearErrors
            ExecShell "runas" "$INSTDIR\uninstall.exe"
            ${If} ${Errors}
                MessageBox MB_ICONSTOP "$(UninstallNeedsAdmin)"
            ${EndIf}
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    ; Whatever language installed them.
    Delete "${MENU_FOLDER}\Upgrade one device.lnk"
    Delete "${MENU_FOLDER}\单台升级.lnk"
    Delete "${MENU_FOLDER}\單台升級.lnk"
    Delete "${MENU_FOLDER}\Upgrade several devices.lnk"
    Delete "${MENU_FOLDER}\多台升级.lnk"
    Delete "${MENU_FOLDER}\多台升級.lnk"
    Delete "${MENU_FOLDER}\User's guide.lnk"
    Delete "${MENU_FOLDER}\用户指南.lnk"
    Delete "${MENU_FOLDER}\使用者指南.lnk"
    Delete "${MENU_FOLDER}\Uninstall.lnk"
    Delete "${MENU_FOLDER}\卸载.lnk"
    Delete "${MENU_FOLDER}\解除安裝.lnk"
    RMDir "${MENU_FOLDER}"

    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
