; The per-user Windows setup: the program folder into %LOCALAPPDATA%\Programs\Velquist without elevation,
; the client's own Start-menu shortcut, and an uninstall entry under HKCU. Built by the windows-setup
; target (cmake/WindowsSetup.cmake), which passes:
;   VQ_VERSION       the project's version, four numbers
;   VQ_OUTFILE       the setup's file
;   VQ_FILES         the generated File commands of the program folder (packaging/windows/MakeSetup.cmake)
;   VQ_UNFILES       the generated Delete and RMDir commands undoing them
;   VQ_STOP_HELPER   setup-stop-client.exe, carried in the setup and the uninstaller, never installed
;   VQ_ICON          the client's icon
;   VQ_PRODUCT_INFO  the product's names and the setup's own (VQ_PRODUCT_NAME, VQ_PUBLISHER, VQ_COPYRIGHT,
;                    VQ_SETUP_DESCRIPTION, VQ_SETUP_FILENAME), from cmake/VersionInfo.cmake
;   VQ_CODESIGN      what signs the uninstaller when the build signs (empty otherwise)
;   VQ_STANDIN       set for a test build whose page area is the stand-in
; Silent: /S (and /D=<folder> for another folder); the uninstaller takes /S too and then keeps the
; settings.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define VQ_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velquist"
!define VQ_RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The autostart value and the shortcuts' name are the client's (client/settings, client/mainwindow).
!define VQ_RUN_VALUE "Velquist"
!define VQ_LINK "Orrinda.lnk"
!define VQ_CLIENT "Velquist.exe"
!define VQ_UNINSTALLER "uninstall.exe"
; Beside the uninstaller, what it needs to know of the install: whether a setup made the folder. It stays
; with the folder, so an install over an install keeps it, whichever install the uninstall entry names.
!define VQ_INSTALL_RECORD "uninstall.ini"
; Where Qt keeps the client's data: %APPDATA% and %LOCALAPPDATA% + organization\application
; (client/startup/ClientMain.cpp).
!define VQ_DATA_FOLDER "Orrinda\Velquist"

OutFile "${VQ_OUTFILE}"
!include "${VQ_CODESIGN}"
InstallDir "$LOCALAPPDATA\Programs\Velquist"
; An install over an existing one goes where that one is.
InstallDirRegKey HKCU "${VQ_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${VQ_ICON}"
!define MUI_UNICON "${VQ_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(RunClient)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartClient
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!include "${VQ_PRODUCT_INFO}"
!include "Texts.nsh"

Name "${VQ_PRODUCT_NAME}"
!ifdef VQ_STANDIN
    BrandingText "${VQ_PRODUCT_NAME} ${VQ_VERSION}（${VQ_TEST_BUILD}）"
!else
    BrandingText "${VQ_PRODUCT_NAME} ${VQ_VERSION}"
!endif
VIProductVersion "${VQ_VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${VQ_PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${VQ_PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${VQ_COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${VQ_SETUP_DESCRIPTION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VQ_VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VQ_VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "OriginalFilename" "${VQ_SETUP_FILENAME}"

; 1 when the install folder is the setup's own (a setup made it), so that the uninstaller may remove it whole,
; whatever updates added to it; otherwise only what was installed goes and the folder stays.
Var OwnsFolder
Var RemoveSettings

; Ends the client and the updater running from $INSTDIR (for this user alone) before their files are
; replaced or removed, as the updater ends the client; asks to retry while one cannot be ended.
!macro VQ_STOP_PROGRAMS un
Function ${un}StopPrograms
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        Return
    ${EndIf}
    InitPluginsDir
    SetDetailsPrint none
    File "/oname=$PLUGINSDIR\setup-stop-client.exe" "${VQ_STOP_HELPER}"
    SetDetailsPrint lastused
    ${Do}
        ; "\." keeps a folder at a drive's root from ending its quoted argument in "\".
        nsExec::Exec '"$PLUGINSDIR\setup-stop-client.exe" "$INSTDIR\."'
        Pop $0
        ${If} $0 == 0
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY +2
        Abort
    ${Loop}
FunctionEnd
!macroend
!insertmacro VQ_STOP_PROGRAMS ""
!insertmacro VQ_STOP_PROGRAMS "un."

; The form of a path that the calls limited to MAX_PATH take (CreateProcess, its current folder, shortcuts,
; the profile calls): the path itself when it fits, else its 8.3 short form, else "" (no short names on that
; volume). GetShortPathName takes a longer path only in its \\?\ form, which GetFullPathName /SHORT does not
; use.
;   Push <path>; Call StartablePath; Pop <form>
!macro VQ_STARTABLE_PATH un
Function ${un}StartablePath
    Exch $0
    Push $1
    Push $2
    StrLen $1 $0
    ${If} $1 > 258
        StrCpy $1 $0 2
        ${If} $1 == "\\"
            StrCpy $2 $0 "" 2
            StrCpy $2 "\\?\UNC\$2"
        ${Else}
            StrCpy $2 "\\?\$0"
        ${EndIf}
        System::Call 'kernel32::GetShortPathNameW(w r2, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
        StrCpy $0 ""
        ${If} $2 > 0
        ${AndIf} $2 < ${NSIS_MAX_STRLEN}
            StrCpy $2 $1 8
            ${If} $2 == "\\?\UNC\"
                StrCpy $0 $1 "" 8
                StrCpy $0 "\\$0"
            ${Else}
                StrCpy $0 $1 "" 4
            ${EndIf}
            StrLen $1 $0
            ${If} $1 > 258
                StrCpy $0 ""
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro VQ_STARTABLE_PATH ""
!insertmacro VQ_STARTABLE_PATH "un."

; The install record's path for the profile calls ($R9), which take no path past MAX_PATH.
!macro VQ_RECORD_PATH un
    Push "$INSTDIR"
    Call ${un}StartablePath
    Pop $R9
    ${If} $R9 == ""
        StrCpy $R9 "$INSTDIR"
    ${EndIf}
    StrCpy $R9 "$R9\${VQ_INSTALL_RECORD}"
!macroend

; The client ($0) and its folder ($1) as CreateProcess and a shortcut take them; "" where there is no such form.
!macro VQ_STARTABLE_CLIENT
    Push "$INSTDIR\${VQ_CLIENT}"
    Call StartablePath
    Pop $0
    Push "$INSTDIR"
    Call StartablePath
    Pop $1
!macroend

; The finish page's "run": the client started in its own folder, both named as CreateProcess takes them.
Function StartClient
    !insertmacro VQ_STARTABLE_CLIENT
    ClearErrors
    ${If} $0 != ""
    ${AndIf} $1 != ""
        SetOutPath "$1"
        Exec '"$0"'
    ${Else}
        SetErrors
    ${EndIf}
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(CannotStart)" /SD IDOK
    ${EndIf}
FunctionEnd

Section
    Call StopPrograms

    ; The folder is the setup's own when this setup makes it, or when the install this one goes over says a
    ; setup made it. A folder that was there before, even empty, is the user's: it is never removed.
    ${If} ${FileExists} "$INSTDIR\${VQ_INSTALL_RECORD}"
        !insertmacro VQ_RECORD_PATH ""
        ReadINIStr $OwnsFolder $R9 "Velquist" "CreatedFolder"
    ${Else}
        ${DirState} "$INSTDIR" $0
        ${If} $0 == -1
            StrCpy $OwnsFolder 1
        ${Else}
            StrCpy $OwnsFolder 0
        ${EndIf}
    ${EndIf}
    ${If} $OwnsFolder != 1
        StrCpy $OwnsFolder 0
    ${EndIf}

    ; What an interrupted update left would be finished over the files installed now at the updater's next
    ; start; the installed files are complete without it. config.ini is not in the setup: the settings stay.
    RMDir /r "$INSTDIR\.update-staging"
    ClearErrors
    ; Recorded before the files go in, so that an install that stops halfway still knows whose folder it is.
    CreateDirectory "$INSTDIR"
    !insertmacro VQ_RECORD_PATH ""
    WriteINIStr $R9 "Velquist" "CreatedFolder" $OwnsFolder
    !include "${VQ_FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${VQ_UNINSTALLER}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)" /SD IDOK
        Abort
    ${EndIf}

    ; The very shortcut the client makes on every start (same folder, name, target, folder and icon), so that
    ; the user never sees two. A link holds no target past MAX_PATH: in a longer folder it names the short
    ; forms, and the folder it starts in is $OUTDIR.
    !insertmacro VQ_STARTABLE_CLIENT
    ${If} $0 != ""
    ${AndIf} $1 != ""
        SetOutPath "$1"
        CreateShortcut "$STARTMENU\${VQ_LINK}" "$0" "" "$0" 0
        SetOutPath "$INSTDIR"
    ${EndIf}

    WriteRegStr HKCU "${VQ_KEY}" "DisplayName" "${VQ_PRODUCT_NAME}"
    WriteRegStr HKCU "${VQ_KEY}" "DisplayVersion" "${VQ_VERSION}"
    WriteRegStr HKCU "${VQ_KEY}" "Publisher" "${VQ_PUBLISHER}"
    WriteRegStr HKCU "${VQ_KEY}" "DisplayIcon" "$INSTDIR\${VQ_CLIENT}"
    WriteRegStr HKCU "${VQ_KEY}" "UninstallString" '"$INSTDIR\${VQ_UNINSTALLER}"'
    WriteRegStr HKCU "${VQ_KEY}" "QuietUninstallString" '"$INSTDIR\${VQ_UNINSTALLER}" /S'
    WriteRegStr HKCU "${VQ_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegDWORD HKCU "${VQ_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${VQ_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K /G=1" $0 $1 $2
    WriteRegDWORD HKCU "${VQ_KEY}" "EstimatedSize" $0
SectionEnd

; The program a command line starts: the text between its first two quotes when it begins with one,
; otherwise all of it, without blanks at the end (the tray menu's autostart command quotes the path with a
; blank before the closing quote).
;   Push <command>; Call un.CommandProgram; Pop <program>
Function un.CommandProgram
    Exch $0
    Push $1
    Push $2
    StrCpy $1 $0 1
    ${If} $1 == '"'
        StrCpy $2 1
        ${Do}
            StrCpy $1 $0 1 $2
            ${If} $1 == ""
            ${OrIf} $1 == '"'
                ${ExitDo}
            ${EndIf}
            IntOp $2 $2 + 1
        ${Loop}
        IntOp $2 $2 - 1
        StrCpy $0 $0 $2 1
    ${EndIf}
    ${Do}
        StrCpy $1 $0 1 -1
        ${If} $1 != " "
            ${ExitDo}
        ${EndIf}
        StrCpy $0 $0 -1
    ${Loop}
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; The target of a shortcut (.lnk), through the shell's own link object; empty when it cannot be read.
;   Push <file.lnk>; Call un.LinkTarget; Pop <target>
Function un.LinkTarget
    Exch $0
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $4 ""
    ; CLSID_ShellLink, IID_IShellLinkW; then IPersistFile::Load (5) and IShellLinkW::GetPath (3).
    System::Call "ole32::CoCreateInstance(g '{00021401-0000-0000-C000-000000000046}', p 0, i 1, \
        g '{000214F9-0000-0000-C000-000000000046}', *p .r1) i .r3"
    ${If} $3 == 0
        System::Call "$1->0(g '{0000010b-0000-0000-C000-000000000046}', *p .r2) i .r3"
        ${If} $3 == 0
            System::Call "$2->5(w r0, i 0) i .r3"
            ${If} $3 == 0
                System::Call "$1->3(w .r4, i ${NSIS_MAX_STRLEN}, p 0, i 0) i .r3"
                ${If} $3 != 0
                    StrCpy $4 ""
                ${EndIf}
            ${EndIf}
            System::Call "$2->2()"
        ${EndIf}
        System::Call "$1->2()"
    ${EndIf}
    StrCpy $0 $4
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Removes the client's autostart value under one root when it starts this install's client; a value of
; another install stays.
!macro VQ_REMOVE_RUN_VALUE root
    ClearErrors
    ReadRegStr $0 ${root} "${VQ_RUN_KEY}" "${VQ_RUN_VALUE}"
    ${IfNot} ${Errors}
        Push $0
        Call un.CommandProgram
        Pop $0
        ${If} $0 == "$INSTDIR\${VQ_CLIENT}"
        ${OrIf} $0 == $R8
            DeleteRegValue ${root} "${VQ_RUN_KEY}" "${VQ_RUN_VALUE}"
            ClearErrors
            ReadRegStr $0 ${root} "${VQ_RUN_KEY}" "${VQ_RUN_VALUE}"
            ${IfNot} ${Errors}
                DetailPrint "$(AutostartKept)${root}\${VQ_RUN_KEY}\${VQ_RUN_VALUE}"
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend

; Removes a shortcut the client or the setup made when it points at this install's client.
!macro VQ_REMOVE_LINK file
    ${If} ${FileExists} "${file}"
        Push "${file}"
        Call un.LinkTarget
        Pop $0
        ${If} $0 == "$INSTDIR\${VQ_CLIENT}"
        ${OrIf} $0 == $R8
            Delete "${file}"
        ${EndIf}
    ${EndIf}
!macroend

; The member's settings: config.ini wherever the client keeps it (in the program folder, which a per-user
; install lets it write, or the per-user copy where the program folder refused it), and the pages' stored
; data (cookies, logins) of a build with the web engine. Unasked (/S), they stay.
Function un.AskAboutSettings
    StrCpy $RemoveSettings 0
    ${If} ${FileExists} "$INSTDIR\config.ini"
    ${OrIf} ${FileExists} "$LOCALAPPDATA\Velquist\config.ini"
    ${OrIf} ${FileExists} "$APPDATA\${VQ_DATA_FOLDER}\WebEngine\*.*"
        MessageBox MB_YESNO|MB_ICONQUESTION "$(RemoveSettings)" /SD IDNO IDNO +2
        StrCpy $RemoveSettings 1
    ${EndIf}
FunctionEnd

; Removes everything in the install folder but config.ini and the install record: what updates added to a
; folder of the setup's own goes as it would with the folder.
Function un.EmptyFolderButSettings
    Push $0
    Push $1
    ClearErrors
    FindFirst $0 $1 "$INSTDIR\*"
    ${DoUntil} ${Errors}
        ${If} $1 != "."
        ${AndIf} $1 != ".."
        ${AndIf} $1 != "config.ini"
        ${AndIf} $1 != "${VQ_INSTALL_RECORD}"
            ${If} ${FileExists} "$INSTDIR\$1\*.*"
                RMDir /r "$INSTDIR\$1"
            ${Else}
                Delete "$INSTDIR\$1"
            ${EndIf}
        ${EndIf}
        ClearErrors
        FindNext $0 $1
    ${Loop}
    FindClose $0
    Pop $1
    Pop $0
FunctionEnd

Section Uninstall
    Call un.StopPrograms
    Call un.AskAboutSettings

    ; The client as the shortcuts of a long folder name it ($R8); never empty, so no empty value matches.
    Push "$INSTDIR\${VQ_CLIENT}"
    Call un.StartablePath
    Pop $R8
    ${If} $R8 == ""
        StrCpy $R8 "$INSTDIR\${VQ_CLIENT}"
    ${EndIf}
    !insertmacro VQ_REMOVE_RUN_VALUE HKLM
    !insertmacro VQ_REMOVE_RUN_VALUE HKCU
    !insertmacro VQ_REMOVE_LINK "$STARTMENU\${VQ_LINK}"
    !insertmacro VQ_REMOVE_LINK "$DESKTOP\${VQ_LINK}"

    !insertmacro VQ_RECORD_PATH "un."
    ReadINIStr $OwnsFolder $R9 "Velquist" "CreatedFolder"
    !include "${VQ_UNFILES}"
    RMDir /r "$INSTDIR\.update-staging"
    Delete "$INSTDIR\${VQ_UNINSTALLER}"
    ${If} $RemoveSettings == 1
        Delete "$INSTDIR\config.ini"
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\config.ini"
    ${AndIf} $OwnsFolder == 1
        ; The kept settings hold the folder; its record stays with them, so that the next install into it
        ; takes the folder as the setup's again and its uninstall may remove it whole.
        Call un.EmptyFolderButSettings
    ${Else}
        Delete "$INSTDIR\${VQ_INSTALL_RECORD}"
        ${If} $OwnsFolder == 1
            RMDir /r "$INSTDIR"
        ${EndIf}
    ${EndIf}
    ${DirState} "$INSTDIR" $0
    ${If} $0 == 1
        DetailPrint "$(FolderKept)$INSTDIR"
    ${EndIf}
    ; The default folder's parent, when nothing else is in it.
    ${GetParent} "$INSTDIR" $0
    ${If} $0 == "$LOCALAPPDATA\Programs"
        RMDir "$0"
    ${EndIf}
    ; The entry is this install's only while it names this folder: an install elsewhere since has taken it.
    ReadRegStr $0 HKCU "${VQ_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        DeleteRegKey HKCU "${VQ_KEY}"
        ; A user's first per-user install makes the key of the uninstall entries.
        ${GetParent} "${VQ_KEY}" $0
        DeleteRegKey /ifempty HKCU "$0"
    ${EndIf}

    ; The page engine's cache is no one's settings.
    RMDir /r "$LOCALAPPDATA\${VQ_DATA_FOLDER}\cache"
    RMDir "$LOCALAPPDATA\${VQ_DATA_FOLDER}"
    ${GetParent} "$LOCALAPPDATA\${VQ_DATA_FOLDER}" $0
    RMDir "$0"
    ${If} $RemoveSettings == 1
        Delete "$LOCALAPPDATA\Velquist\config.ini"
        RMDir "$LOCALAPPDATA\Velquist"
        RMDir /r "$APPDATA\${VQ_DATA_FOLDER}\WebEngine"
        RMDir "$APPDATA\${VQ_DATA_FOLDER}"
        ${GetParent} "$APPDATA\${VQ_DATA_FOLDER}" $0
        RMDir "$0"
    ${EndIf}
SectionEnd
