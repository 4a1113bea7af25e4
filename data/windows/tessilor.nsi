; The Windows installer of Tessilor (NSIS 3, Unicode). scripts/package-windows runs makensis on it:
;
;   makensis -DVERSION=0.1 -DSTAGE=folder -DFILES=files.nsh -DOUTFILE=setup.exe \
;            -DICON=tessilor.ico tessilor.nsi
;
; STAGE holds what the zip holds (tessilor.exe and the rest); FILES lists its files and folders
; for the uninstaller, which removes those and nothing else.
;
; Without administrator rights it installs for the user who runs it (in the user's own programs
; folder, keys under HKEY_CURRENT_USER); run elevated, for every user (Program Files, keys under
; HKEY_LOCAL_MACHINE). /CurrentUser or /AllUsers on the command line choose; /S installs without
; a window. It adds a Start menu entry, the uninstaller's entry in the system's list of programs,
; and the .iff file type "Kelmies Object Archive": an .iff that no program opens yet opens with
; Tessilor; one that another program opens stays with it, and Tessilor joins its "Open with"
; choices. The uninstaller takes all of that away again; the user's own settings of Tessilor
; (HKEY_CURRENT_USER\Software\Tessilor) stay.

; A 64-bit installer for a 64-bit program (it runs where wine has no 32-bit part, too).
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | FILES | OUTFILE | ICON
  !error "makensis -DVERSION=... -DSTAGE=... -DFILES=... -DOUTFILE=... -DICON=... tessilor.nsi"
!endif

!define PRODUCT "Tessilor"
!define PROG_ID "Tessilor.Archive"
!define TYPE_NAME "Kelmies Object Archive"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessilor"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include LogicLib.nsh
!include x64.nsh

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "MIT license"

LicenseData "${STAGE}/LICENSE.txt"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; Tells Explorer that file types changed.
!macro NotifyShell
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "Tessilor"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tessilor.exe" "" "$INSTDIR\tessilor.exe" 0

  ; The file type. SHCTX is HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, as the install mode says.
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}" "" "${TYPE_NAME}"
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}\DefaultIcon" "" '"$INSTDIR\tessilor.exe",0'
  WriteRegStr SHCTX "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\tessilor.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\tessilor.exe\shell\open\command" "" '"$INSTDIR\tessilor.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\tessilor.exe\SupportedTypes" ".iff" ""
  WriteRegStr SHCTX "Software\Classes\.iff\OpenWithProgids" "${PROG_ID}" ""
  ; .iff opens with Tessilor only when no program opens it yet, for this user or for every user
  ; (the two hives that HKEY_CLASSES_ROOT joins); another program's association stays, with
  ; Tessilor among the "Open with" choices.
  ReadRegStr $0 HKCU "Software\Classes\.iff" ""
  ReadRegStr $1 HKLM "Software\Classes\.iff" ""
  ${If} $0 == ""
  ${AndIf} $1 == ""
    WriteRegStr SHCTX "Software\Classes\.iff" "" "${PROG_ID}"
  ${EndIf}
  !insertmacro NotifyShell

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\tessilor.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The user's own programs folder, which the install made where no program had made it yet:
  ; removed when nothing else is in it.
  ${If} $MultiUser.InstallMode == "CurrentUser"
    RMDir "$INSTDIR\.."
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ReadRegStr $0 SHCTX "Software\Classes\.iff" ""
  ${If} $0 == "${PROG_ID}"
    DeleteRegValue SHCTX "Software\Classes\.iff" ""
  ${EndIf}
  DeleteRegValue SHCTX "Software\Classes\.iff\OpenWithProgids" "${PROG_ID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.iff\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.iff"
  DeleteRegKey SHCTX "Software\Classes\${PROG_ID}"
  DeleteRegKey SHCTX "Software\Classes\Applications\tessilor.exe"
  !insertmacro NotifyShell

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
