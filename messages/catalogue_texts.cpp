// The texts of the message catalogue, by number. Each is a printf format.
#include "messages/catalogue.h"

// An entry's position is its message number; the numbers in the comments have no effect, so
// inserting or removing an entry renumbers all that follow. The lengths, each with its NUL, must
// add up exactly to the text area or layout_catalogue refuses the table: a character added in one
// text has to be taken out of another. The conversions fix the arguments a caller passes, in order
// and type; text 76 takes a string and then three ints. Adjacent literals join into one text, and
// only the comma ends an entry, so a lost comma merges two messages.
const char* const catalogue_texts[MSG_COUNT] = {
    /* 0 */ "Invalid switch. - /%c\n",
    /* 1 */ "Invalid switch. - /%s\n",
    /* 2 */ "Ill-formed option: '%s'\n",
    /* 3 */ "Option \"%s\" cannot have an argument\n",
    /* 4 */ "Option \"%s\" must have an argument\n",
    /* 5 */ "Invalid number specified in \"%s\"\n",
    /* 6 */ "Missing closing quote: %c\n",
    /* 7 */ "Cannot create temporary file\n",
    /* 8 */ "Too many parameters. - %s\n",
    /* 9 */ "Too many parameters.\n",
    /* 10 */ "Invalid parameter. - %s\n",
    /* 11 */ "Path not found.\n",
    /* 12 */ "File not found.\n",
    /* 13 */ "File not found. - %s\n",
    /* 14 */ "Required parameter missing.\n",
    /* 15 */ "Invalid drive specification.\n",
    /* 16 */ "Bad command or filename.\n",
    /* 17 */ "Out of memory error.\n",
    /* 18 */ "Cannot pipe!  Cannot open temporary file!\n",
    /* 19 */ "Line #%ld in batchfile '%s' too long.\n",
    /* 20 */ "Batchfile \"%s\" not found.\n",
    /* 21 */ "Batchfile \"%s\" does not contain label \"%s\".\n",
    /* 22 */ "Can not set environment variable \"%s\".\nEnvironment full?\n",
    /* 23 */ "Environment variable \"%s\" not found.\n",
    /* 24 */ "No environment. Maybe memory short. Specify /E option.\n",
    /* 25 */ "Syntax error. - %s\n",
    /* 26 */ "Syntax error.\n",
    /* 27 */ "Filename too long. - %s\n",
    /* 28 */ "Cannot copy \"%s\" to itself\n",
    /* 29 */ "Command line too long after alias expansion!\n",
    /* 30 */ "Line too long.  Can not execute command.\n",
    /* 31 */ "Invalid history size.\n",
    /* 32 */ "MCB chain corrupt, or MS-DOS incompatible system.\n",
    /* 33 */ "Undefined error %d.\n",
    /* 34 */ "Illegal memory region %d - ignored.\n",
    /* 35 */ "Must specify ON or OFF.\n",
    /* 36 */ "Bad varable specification.\n",
    /* 37 */ "IN missing in FOR statement.\n",
    /* 38 */ "One or both paraentheses missing.\n",
    /* 39 */ "DO missing in FOR statement.\n",
    /* 40 */ "No command after DO statement.\n",
    /* 41 */ "Can not redirect input from file %s.\n",
    /* 42 */ "Can not redirect output to file %s.\n",
    /* 43 */ "Invalid date.\n",
    /* 44 */ "Invalid time.\n",
    /* 45 */ "No label specified for GOTO.\n",
    /* 46 */ "CTTY not implemented yet.\n",
    /* 47 */ "The CTTY command has been excluded from this COMMAND.COM.\n",
    /* 48 */ "Invalid or no read-write device '%s'.\n",
    /* 49 */ "Failed to change file descriptors to TTY '%s'.\n",
    /* 50 */ "/L not implemented yet.\n",
    /* 51 */ "/U not implemented yet.\n",
    /* 52 */ "Error writing to destination.\n",
    /* 53 */ "Unable to open source. - %s\n",
    /* 54 */ "Unable to open file '%s'\n",
    /* 55 */ "Unable to read from file '%s'\n",
    /* 56 */ "Unable to write to file '%s'\n",
    /* 57 */ "The concatenation character '+' cannot lead the arguments.\n",
    /* 58 */ "The concatenation character '+' cannot trail the arguments.\n",
    /* 59 */ "Nothing to do.\n",
    /* 60 */ "COPY failed\n",
    /* 61 */ "Sorry...not implemented yet.\n",
    /* 62 */ "Failed to load messages into memory.\n",
    /* 63 */ "The /MSG option has been excluded from this COMMAND.COM.\n",
    /* 64 */ "Corrupt command line. This is an internal error and is related to\nthe system COMMAND.COM runs in. Please report this error.\n",
    /* 65 */ "The /C and /K options cannot be quoted,\nthey are ignored.\n",
    /* 66 */ "The path to COMMAND.COM must be fully qualified!\nThat means including drive letter and beginning with a backslash.\nFor example: C:\\QXOS\n\nCOMMAND.COM assumes this path now:\n%s\n",
    /* 67 */ "The session information could not be restored, any local settings\nare lost. Please refer to above error messages for the reason\nof this problem.\n",
    /* 68 */ "The current information cannot be preserved during the call of the\nprogram. Please refer to above error messages for the reason of\nthis problem.\n",
    /* 69 */ "Press any key to continue . . .\n",
    /* 70 */ "History size is %u bytes.\n",
    /* 71 */ "DOSKEY features are already enabled in the shell.\n",
    /* 72 */ "ECHO is %s\n",
    /* 73 */ "VERIFY is %s\n",
    /* 74 */ "DEBUG output is %s\n",
    /* 75 */ "BREAK is %s\n",
    /* 76 */ "Current date is %s %02d-%02d-%d\n",
    /* 77 */ "Enter new date (mm-dd-[yy]yy):\n",
    /* 78 */ "Current time is %2d:%02d:%02d.%02d%c\n",
    /* 79 */ "Enter new time:\n",
    /* 80 */ "%s %s %s\n",
    /* 81 */ "All files in directory will be deleted!\nAre you sure (Y/N)?",
    /* 82 */
    "Tessera, a command shell for the Quillix kernel family.\n"
    "Copyright (C) the Tessera developers.\n"
    "\n"
    "Tessera comes with ABSOLUTELY NO WARRANTY.  This is free software, and\n"
    "you are welcome to redistribute it under certain conditions.\n"
    "Type VER /W for the warranty, VER /D for the redistribution terms and\n"
    "VER /C for the credits.\n"
    "\n"
    "Send bug reports to the Tessera issue tracker; updates are published\n"
    "with the Tessera sources.\n",
    /* 83 */
    "Tessera is distributed in the hope that it will be useful, but WITHOUT\n"
    "ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or\n"
    "FITNESS FOR A PARTICULAR PURPOSE.  The entire risk as to the quality and\n"
    "performance of the program is with you.  Should the program prove\n"
    "defective, you assume the cost of all necessary servicing, repair or\n"
    "correction.\n"
    "\n"
    "In no event will any author or distributor be liable to you for damages,\n"
    "including any general, special, incidental or consequential damages\n"
    "arising out of the use or inability to use the program (including but\n"
    "not limited to loss of data or data being rendered inaccurate or losses\n"
    "sustained by you or third parties or a failure of the program to operate\n"
    "with any other programs).\n",
    /* 84 */
    "Tessera may be copied and redistributed under the terms of the license\n"
    "that comes with its sources.  In short:\n"
    "\n"
    "  - You may copy and distribute the program, in unchanged or in modified\n"
    "    form, provided that you keep every copyright notice and this notice\n"
    "    of terms intact and pass on the license with it.\n"
    "  - A modified version must say that it was modified, and by whom.\n"
    "  - You may not impose further restrictions on the recipients' exercise\n"
    "    of the rights granted here.\n"
    "\n"
    "See the license that comes with the sources for the complete terms.\n",
    /* 85 */
    "Tessera was written by the Tessera developers:\n"
    "\n"
    "  Command processor, start-up, redirection and the small commands\n"
    "  Message catalogue, launcher and the DOS interface layer\n"
    "  Argument scanner, file names, environment and program search\n"
    "  Batch files, CALL, GOTO, SHIFT, IF and FOR\n"
    "  Line editor, history, filename completion, prompt and aliases\n"
    "  Directory and file commands\n"
    "  The machine: kernel, file system, PC and CPU\n"
    "  Scenario tests and benchmark programs.\n"
    "\n"
    "Thanks to everyone who reported a bug or sent a patch.\n",
    /* 86 */
    "Displays, sets, or removes aliases.\n"
    "\n"
    "ALIAS [name=[text]]\n"
    "\n"
    "  name      Specifies the name of the alias.\n"
    "  text      Specifies the text that replaces the name when it is the first\n"
    "            word of a command line.\n"
    "\n"
    "Type ALIAS without parameters to list all aliases.  Type ALIAS name= to\n"
    "remove an alias.  A command line that begins with * is not expanded.\n",
    /* 87 */
    "Make a beep sound.\n"
    "\n"
    "BEEP\n",
    /* 88 */
    "Sets or clears extended CTRL+C checking.\n"
    "\n"
    "BREAK [ON | OFF]\n"
    "\n"
    "Type BREAK without a parameter to display the current BREAK setting.\n",
    /* 89 */
    "Calls one batch program from another.\n"
    "\n"
    "CALL [drive:][path]filename [batch-parameters]\n"
    "\n"
    "  batch-parameters   Specifies any command-line information required by\n"
    "                     the batch program.\n",
    /* 90 */
    "Displays the name of or changes the current directory.\n"
    "\n"
    "CHDIR [drive:]path\n"
    "CD [drive:]path\n"
    "\n"
    "  [drive:]path   Specifies the directory to change to.  A path on another\n"
    "                 drive changes that drive's current directory only.\n"
    "\n"
    "Type CD without parameters to display the current drive and directory.\n",
    /* 91 */
    "Displays or sets the active code page number.\n"
    "\n"
    "CHCP [nnn]\n"
    "\n"
    "  nnn   Specifies a code page number.\n"
    "\n"
    "Type CHCP without a parameter to display the active code page number.\n",
    /* 92 */
    "Clears the screen.\n"
    "\n"
    "CLS\n",
    /* 93 */ "Starts a new copy of the Quillix command shell.\n\nCOMMAND [[drive:]path] [device] [/E:nnnnn] [/L:nnnn] [/U:nnn] [/P] [/MSG]\n                       [/LOW] [/Y [/[C|K] command]]\n  [drive:]path    Specifies the directory containing COMMAND.COM.\n  device          Specifies the device to use for command input and output.\n  /E:nnnnn        Sets the initial environment size to nnnnn bytes.\n                  (nnnnn should be between 256 and 32,768).\n  /L:nnnn         Specifies internal buffers length (requires /P as well).\n                  (nnnn should be between 128 and 1,024).\n  /U:nnn          Specifies the input buffer length (requires /P as well).\n\t\t\t\t\t\t\t\t\t(nnn should be between 128 and 255).\n  /P              Makes the new command shell permanent (can't exit).\n  /MSG            Stores all error messages in memory (requires /P as well).\n  /LOW            Forces the command shell to keep its resident data in\n                  low memory.\n  /Y              Steps through the batch program specified by /C or /K.\n  /C command      Executes the specified command and returns.\n  /K command      Executes the specified command and continues running.\n",
    /* 94 */
    "Copies one or more files to another location.\n"
    "\n"
    "COPY [/A | /B] source [/A | /B] [+ source [/A | /B] [+ ...]]\n"
    "     [destination [/A | /B]] [/V] [/Y | /-Y]\n"
    "\n"
    "  source       Specifies the file or files to be copied.\n"
    "  /A           Indicates an ASCII text file.\n"
    "  /B           Indicates a binary file.\n"
    "  destination  Specifies the directory and/or filename for the new file(s).\n"
    "  /V           Accepted for compatibility; it has no effect.\n"
    "  /Y           Suppresses prompting to confirm you want to overwrite an\n"
    "               existing destination file.\n"
    "  /-Y          Causes prompting to confirm you want to overwrite an\n"
    "               existing destination file.\n"
    "\n"
    "To append files, specify a single file for destination, but multiple files\n"
    "for source (using wildcards or file1+file2+file3 format).\n",
    /* 95 */
    "Changes the terminal device used to control your system.\n"
    "\n"
    "CTTY device\n"
    "\n"
    "  device   The terminal device you want to use, such as COM1.\n",
    /* 96 */
    "Displays or sets the date.\n"
    "\n"
    "DATE [mm-dd-[yy]yy]\n"
    "\n"
    "  mm-dd-[yy]yy   The new date, month first; the parts may be separated by\n"
    "                 - / . or another punctuation mark.  The year runs from\n"
    "                 1980 to 2099; 80 to 99 stand for 1980 to 1999.\n"
    "\n"
    "Type DATE without parameters to display the current date and a prompt\n"
    "for a new one.  Press ENTER to keep the same date.\n",
    /* 97 */
    "Deletes one or more files.\n"
    "\n"
    "DEL [drive:][path]filename [/P]\n"
    "ERASE [drive:][path]filename [/P]\n"
    "\n"
    "  [drive:][path]filename  Specifies the file(s) to delete.  Specify multiple\n"
    "                          files by using wildcards.\n"
    "  /P                      Prompts for confirmation before deleting each file.\n",
    /* 98 */
    "Displays a list of files and subdirectories in a directory.\n"
    "\n"
    "DIR [drive:][path][filename] [/P] [/W] [/A] [/S] [/B] [/L]\n"
    "\n"
    "  [drive:][path][filename]\n"
    "              Specifies drive, directory, and/or files to list.\n"
    "  /P          Pauses after each screenful of information.\n"
    "  /W          Uses wide list format.\n"
    "  /A          Displays hidden and system files as well.\n"
    "  /S          Displays files in specified directory and all subdirectories.\n"
    "  /B          Uses bare format (no heading information or summary).\n"
    "  /L          Uses lowercase.\n"
    "\n"
    "Switches may be preset in the DIRCMD environment variable.  Override\n"
    "preset switches by prefixing any switch with - (hyphen)--for example, /-W.\n",
    /* 99 */
    "Edits command lines, recalls command lines, and creates macros\n"
    "\n"
    "DOSKEY\n"
    "\n"
    "The shell edits and recalls command lines itself: Up and Down recall\n"
    "earlier lines, Left, Right, Home and End move the cursor, Ins switches\n"
    "between insert and overwrite, Esc clears the line and Tab completes file\n"
    "names.  DOSKEY only reports that these features are enabled.  Macros are\n"
    "made with ALIAS; their text does not take the parameters %1-%9.\n",
    /* 100 */
    "Displays messages, or turns command-echoing on or off.\n"
    "\n"
    "ECHO [ON | OFF]\n"
    "ECHO [message]\n"
    "ECHO.\n"
    "\n"
    "Type ECHO without parameters to display the current echo setting.\n"
    "Type ECHO. (a period right after ECHO) to display an empty line.\n",
    /* 101 */
    "Quits the Quillix command shell.\n"
    "\n"
    "EXIT\n"
    "\n"
    "A shell started with /P cannot be quit; there EXIT has no effect.\n",
    /* 102 */
    "Runs a specified command for each file in a set of files.\n"
    "\n"
    "FOR %variable IN (set) DO command [command-parameters]\n"
    "\n"
    "  %variable  Specifies a replaceable parameter.\n"
    "  (set)      Specifies a set of one or more files.  Wildcards may be used.\n"
    "  command    Specifies the command to carry out for each file.\n"
    "  command-parameters\n"
    "             Specifies parameters or switches for the specified command.\n"
    "\n"
    "To use the FOR command in a batch program, specify %%variable instead\n"
    "of %variable.\n",
    /* 103 */
    "Directs the command shell to a labelled line in a batch program.\n"
    "\n"
    "GOTO label\n"
    "\n"
    "  label   Specifies a text string used in the batch program as a label.\n"
    "\n"
    "You type a label on a line by itself, beginning with a colon.\n",
    /* 104 */
    "History command.\n"
    "\n"
    "HISTORY [size]\n"
    "\n"
    "  size   Sets the size of the command-line history in bytes (256 to\n"
    "         32768); the lines stored so far are discarded.\n"
    "\n"
    "Type HISTORY without a parameter to display the size of the history.\n",
    /* 105 */
    "Performs conditional processing in batch programs.\n"
    "\n"
    "IF [NOT] ERRORLEVEL number command\n"
    "IF [NOT] string1==string2 command\n"
    "IF [NOT] EXIST filename command\n"
    "\n"
    "  NOT               Specifies that the command should carry out only if\n"
    "                    the condition is false.\n"
    "  ERRORLEVEL number Specifies a true condition if the last program run\n"
    "                    returned an exit code equal to or greater than the\n"
    "                    number specified.\n"
    "  string1==string2  Specifies a true condition if the specified text\n"
    "                    strings match; letter case is ignored.\n"
    "  EXIST filename    Specifies a true condition if the specified filename\n"
    "                    exists; wildcards may be used.\n"
    "  command           Specifies the command to carry out if the condition\n"
    "                    is met.\n",
    /* 106 */
    "Loads a program into the upper memory area.\n"
    "\n"
    "LOADHIGH [/L:region1[,minsize1][;region2[,minsize2]...] [/S]]\n"
    "         [drive:][path]filename [parameters]\n"
    "LH [/L:region1[,minsize1][;region2[,minsize2]...] [/S]]\n"
    "   [drive:][path]filename [parameters]\n"
    "\n"
    "  /L:region1[,minsize1][;region2[,minsize2]]...\n"
    "             Specifies the memory regions into which to load the program:\n"
    "             region1 is the number of the first region, minsize1 the\n"
    "             smallest block size, if any, to use in it; region2 and\n"
    "             minsize2 the same for a second region, and so on.  Region 0\n"
    "             is conventional memory.\n"
    "  /S         Shrinks each chosen block to its minimum size while the\n"
    "             program is loading.\n"
    "  [drive:][path]filename\n"
    "             Specifies the location and name of the program.\n"
    "  parameters Specifies any command-line information the program requires.\n",
    /* 107 */
    "Loads a program above the first 64K of memory, and runs the program.\n"
    "\n"
    "LOADFIX [drive:][path]filename [parameters]\n"
    "\n"
    "  [drive:][path]filename\n"
    "             Specifies the location and name of the program.\n"
    "  parameters Specifies any command-line information the program requires.\n",
    /* 108 */
    "Creates a directory.\n"
    "\n"
    "MKDIR [drive:]path\n"
    "MD [drive:]path\n",
    /* 109 */
    "Displays or sets a search path for executable files.\n"
    "\n"
    "PATH [[drive:]path[;...]]\n"
    "PATH ;\n"
    "\n"
    "Type PATH ; to clear all search-path settings and direct the command\n"
    "shell to search only in the current directory.\n"
    "Type PATH without parameters to display the current path.\n",
    /* 110 */
    "Suspends processing of a batch program and displays the message:\n"
    "Press any key to continue . . .\n"
    "\n"
    "PAUSE [message]\n"
    "\n"
    "  message   Specifies a text to display instead of the standard message.\n",
    /* 111 */
    "Changes the command prompt.\n"
    "\n"
    "PROMPT [text]\n"
    "\n"
    "  text    Specifies a new command prompt.\n"
    "\n"
    "Prompt can be made up of normal characters and the following special codes:\n"
    "\n"
    "  $Q   = (equal sign)\n"
    "  $$   $ (dollar sign)\n"
    "  $T   Current time\n"
    "  $D   Current date\n"
    "  $P   Current drive and path\n"
    "  $V   Shell name\n"
    "  $N   Current drive\n"
    "  $G   > (greater-than sign)\n"
    "  $L   < (less-than sign)\n"
    "  $B   | (pipe)\n"
    "  $H   Backspace (erases previous character)\n"
    "  $E   Escape code (ASCII code 27)\n"
    "  $_   Carriage return and linefeed\n"
    "\n"
    "Type PROMPT without parameters to go back to the default prompt $P$G.\n",
    /* 112 */
    "Removes (deletes) a directory.\n"
    "\n"
    "RMDIR [drive:]path\n"
    "RD [drive:]path\n"
    "\n"
    "The directory must be empty.\n",
    /* 113 */
    "Records comments (remarks) in a batch file or CONFIG.SYS.\n"
    "\n"
    "REM [comment]\n",
    /* 114 */
    "Renames a file/directory or files/directories.\n"
    "\n"
    "RENAME [drive:][path]filename1 filename2\n"
    "REN [drive:][path]filename1 filename2\n"
    "\n"
    "Note that you cannot specify a new drive for your destination, and\n"
    "that wildcards are not accepted.\n",
    /* 115 */
    "Displays, sets, or removes environment variables.\n"
    "\n"
    "SET [/C] [variable=[string]]\n"
    "\n"
    "  variable  Specifies the environment-variable name.\n"
    "  string    Specifies a series of characters to assign to the variable.\n"
    "  /C        Keeps the letter case of the name as typed; without it a new\n"
    "            name is stored in upper case.\n"
    "\n"
    "Type SET without parameters to display the current environment variables.\n"
    "Type SET variable= to remove a variable.\n",
    /* 116 */
    "Changes the position of replaceable parameters in a batch file.\n"
    "\n"
    "SHIFT [DOWN]\n"
    "\n"
    "  DOWN   Shifts the parameters back by one place.\n",
    /* 117 */
    "Displays or sets the system time.\n"
    "\n"
    "TIME [hh:mm[:ss[.xx]] [A|P]]\n"
    "\n"
    "  hh:mm[:ss[.xx]]  The new time: hours, minutes, seconds and hundredths,\n"
    "                   separated by : or . or another punctuation mark.\n"
    "  A|P              A (or AM) or P (or PM) for a 12-hour clock; without\n"
    "                   it the hours count from 0 to 23.\n"
    "\n"
    "Type TIME without parameters to display the current time and a prompt\n"
    "for a new one.  Press ENTER to keep the same time.\n",
    /* 118 */
    "Displays the full path name of the path specified.\n"
    "\n"
    "TRUENAME [drive:][path][filename]\n",
    /* 119 */
    "Displays the contents of text files.\n"
    "\n"
    "TYPE [drive:][path]filename [...]\n",
    /* 120 */
    "Displays the Quillix command shell version and other information.\n"
    "\n"
    "VER [/R] [/W] [/D] [/C]\n"
    "\n"
    "  /R   Displays the version of the kernel as well.\n"
    "  /W   Displays the warranty disclaimer.\n"
    "  /D   Displays the terms of redistribution.\n"
    "  /C   Displays the credits.\n",
    /* 121 */
    "Tells the Quillix file system whether to verify that your files are\n"
    "written correctly to a disk.\n"
    "\n"
    "VERIFY [ON | OFF]\n"
    "\n"
    "Type VERIFY without a parameter to display the current VERIFY setting.\n",
    /* 122 */
    "If debugging is compiled into Quillix, this command will turn debug\n"
    "output on or off.\n"
    "\n"
    "QXDEBUG [ON | OFF]\n"
    "\n"
    "Type QXDEBUG without a parameter to display the current setting.\n",
    /* 123 */
    "Displays the disk volume label and serial number, if they exist.\n"
    "\n"
    "VOL [drive:]\n",
    /* 124 */
    "Displays a list of commands and features available with in the shell.\n"
    "\n"
    "? [/?]\n",
};
