; The talvex installer (NSIS, makensis): the three programs, the bundled
; catalogue, the licence and the README in Program Files; a Start menu entry
; that starts talvex in the catalogue's folder (it shows its console in its
; window); the screensaver in the system folder, where the Screen Saver
; settings list it; an uninstaller that takes all of it away again. /S
; installs and uninstalls silently.
;
; makensis -DVERSION=0.1.0 -DPROGRAMS=DIR -DSOURCE=DIR -DOUTFILE=FILE talvex.nsi

; A 64-bit installer for the 64-bit programs: Program Files and the system
; folder are the 64-bit ones without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"

Name "talvex ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\talvex"
InstallDirRegKey HKLM "Software\talvex" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

!define uninstall_key "Software\Microsoft\Windows\CurrentVersion\Uninstall\talvex"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LicenseData "${SOURCE}\LICENSE"

Section "talvex"
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\talvex.exe"
  File "${PROGRAMS}\talvex.scr"
  File "${PROGRAMS}\talvex-katalog.exe"
  File "/oname=LICENSE.txt" "${SOURCE}\LICENSE"
  File "${SOURCE}\packaging\windows\README.txt"
  SetOutPath "$INSTDIR\data"
  File "${SOURCE}\data\talvex.dat"
  File "/oname=COPYING.txt" "${SOURCE}\data\COPYING"

  ; The screensaver where Windows lists screensavers (the system folder);
  ; it finds the catalogue through InstallDir.
  CopyFiles /SILENT "$INSTDIR\talvex.scr" "$SYSDIR\talvex.scr"

  WriteRegStr HKLM "Software\talvex" "InstallDir" "$INSTDIR"

  ; Started in the catalogue's folder, its console window minimised at
  ; once: talvex shows the console in its own window.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\talvex"
  SetOutPath "$INSTDIR\data"
  CreateShortcut "$SMPROGRAMS\talvex\talvex.lnk" "$INSTDIR\talvex.exe" "" "$INSTDIR\talvex.exe" 0 SW_SHOWMINIMIZED
  CreateShortcut "$SMPROGRAMS\talvex\talvex (autopilot).lnk" "$INSTDIR\talvex.exe" "--autopilot" "$INSTDIR\talvex.exe" 0 SW_SHOWMINIMIZED

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${uninstall_key}" "DisplayName" "talvex"
  WriteRegStr HKLM "${uninstall_key}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${uninstall_key}" "Publisher" "talvex"
  WriteRegStr HKLM "${uninstall_key}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${uninstall_key}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${uninstall_key}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${uninstall_key}" "NoModify" 1
  WriteRegDWORD HKLM "${uninstall_key}" "NoRepair" 1
SectionEnd

; Run from Windows' list of programs, the uninstaller works from a copy of
; itself in a folder under TEMP, which nothing would remove: once it has
; ended, a hidden command removes that folder too.
Function un.onUninstSuccess
  ${If} $EXEDIR != $INSTDIR
    SetOutPath "$TEMP"  ; the command's own folder, outside the one it removes
    ExecShell "" "$SYSDIR\cmd.exe" '/c for /l %i in (1,1,20) do @(ping -n 2 127.0.0.1 >nul & rmdir /s /q "$EXEDIR" 2>nul & if not exist "$EXEDIR" exit)' SW_HIDE
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\talvex.exe"
  Delete "$INSTDIR\talvex.scr"
  Delete "$INSTDIR\talvex-katalog.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\data\talvex.dat"
  Delete "$INSTDIR\data\COPYING.txt"
  RMDir "$INSTDIR\data"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SYSDIR\talvex.scr"

  SetShellVarContext all
  Delete "$SMPROGRAMS\talvex\talvex.lnk"
  Delete "$SMPROGRAMS\talvex\talvex (autopilot).lnk"
  RMDir "$SMPROGRAMS\talvex"

  ; The screensaver's settings, and the choice of it, for the user who
  ; uninstalls.
  DeleteRegKey HKCU "Software\talvex"
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${If} $0 != ""
    StrCpy $1 $0 "" -10
    ${If} $1 == "talvex.scr"
      DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKLM "Software\talvex"
  DeleteRegKey HKLM "${uninstall_key}"
SectionEnd
