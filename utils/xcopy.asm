; XCOPY source [destination] [/S] [/E] [/P] [/V] [/Y | /-Y]: copies files
; and directory trees in 60 KB blocks, keeping each file's date and time.
%include "lib.inc"

PATHMAX  equ 128
DTA_SIZE equ 44
CHUNK    equ 0F000h
HALF     equ 7800h              ; each side of a verify compare

; Error levels.
E_NONE   equ 1
E_BREAK  equ 2
E_INIT   equ 4
E_WRITE  equ 5

main:
        mov byte [lib_fail_level], E_INIT
        mov [top_sp], sp
        mov dx, on_break
        mov ax, 2523h
        int 21h
.arg:   call arg_next
        jc .parsed
        cmp al, '/'
        je .switch
        mov di, src
        cmp byte [di], 0
        je .word
        mov di, dst
        cmp byte [di], 0
        jne .param
.word:  cmp cx, PATHMAX - 16
        jae .param
        inc cx
        rep movsb
        jmp .arg
.param: jmp die_param
.switch:
        push si
        call sw_letter
        cmp al, '-'
        je .minus
        cmp byte [si], 0
        jne .badsw
        mov di, switch_letters
        mov cx, 5
        repne scasb
        jne .badsw
        mov al, [di+4]
        or [flags], al
        cmp al, F_YES
        jne .next
        mov byte [ask_overwrite], 0
.next:  pop si
        jmp .arg
.minus: lodsb
        call upcase_al
        cmp al, 'Y'
        jne .badsw
        cmp byte [si], 0
        jne .badsw
        mov byte [ask_overwrite], 1
        jmp .next
.badsw: pop si
        jmp die_switch

.parsed:
        cmp byte [src], 0
        jne .have
        mov si, s_nosource
        mov al, E_INIT
        jmp die
.have:  mov bx, 1000h
        call mem_alloc
        jc .nomem
        mov [buf_seg], ax
        call setup_paths
        call walk
        jmp finish
.nomem: jmp die_memory

; Ends with the count of files copied and error level AL (0 when none set).
finish:
        mov sp, [top_sp]
        cmp byte [result], 0
        jne .count
        cmp word [matched], 0
        jne .count
        mov si, s_nofile
        mov di, src
        call err_arg
        mov byte [result], E_NONE
.count: mov ax, [copied]
        call put_num
        mov si, s_copied
        call put_str
        mov al, [result]
        jmp exit

; Stops everything with message SI (about the name at DI, when DI is not 0)
; and error level AL.
fail:
        mov [result], al
        test di, di
        jz .plain
        call err_arg
        jmp finish
.plain: call err_msg
        jmp finish

on_break:
        mov byte [cs:broken], 1
        iret

; Stops with level 2 when Ctrl-C was pressed.
check_break:
        cmp byte [broken], 0
        je .done
        mov si, s_break
        xor di, di
        mov al, E_BREAK
        jmp fail
.done:  ret

; --- the source and destination ---------------------------------------------

; Makes spath (the source directory, with its backslash), pattern, dpath
; (the destination directory) and dname (a file name, or empty).
setup_paths:
        mov si, src
        mov di, spath
        call truename
        jc .badsrc
        call split_wild
        mov si, dst
        cmp byte [si], 0
        jne .dest
        mov word [si], '.'              ; the current directory
.dest:  call has_wild
        jnc .dwild
        mov di, dpath
        call truename
        jc .baddst
        mov si, dpath
        call is_dir
        jnc .ddir
        ; A destination that is no directory: with one named file and no /S,
        ; a file name; otherwise a directory that XCOPY creates.
        mov si, dst
        call ends_in_slash
        jnc .ddir
        test byte [flags], F_SUB
        jnz .ddir
        cmp byte [src_wild], 0
        jne .ddir
        call cut_name
        jmp .cyclic
.ddir:  mov si, dpath
        call add_slash
.cyclic:                                ; a tree cannot go into itself
        test byte [flags], F_SUB
        jz .ok
        mov si, spath
        call str_len
        mov si, spath
        mov di, dpath
        repe cmpsb
        jne .ok
        mov si, s_cyclic
        xor di, di
        mov al, E_INIT
        jmp fail
.ok:    ret
.badsrc:
        mov si, s_nopath
        mov di, src
        mov al, E_INIT
        jmp fail
.baddst:
        mov si, s_nopath
        mov di, dst
        mov al, E_INIT
        jmp fail
.dwild: mov si, s_badparam
        mov di, dst
        mov al, E_INIT
        jmp fail

; Splits spath: a directory (or a name that ends in \ or is a drive) means
; all its files; otherwise the last part is the pattern.
split_wild:
        mov si, src
        call has_wild
        cmc
        rcl byte [src_wild], 1
        cmp byte [src_wild], 0
        jne .split
        mov si, spath
        call is_dir
        jc .split
        mov byte [src_wild], 1          ; a whole directory
        mov si, all_files
        mov di, pattern
        call copy_str
        mov si, spath
        jmp add_slash
.split: mov si, spath
        call str_len
        mov di, si
        add di, cx
.back:  dec di
        cmp byte [di], '\'
        jne .back
        inc di
        mov si, di
        push di
        mov di, pattern
        call copy_str
        pop di
        mov byte [di], 0
        ret

; Cuts the last part of dpath into dname (dpath keeps its backslash).
cut_name:
        mov si, dpath
        call str_len
        mov di, si
        add di, cx
.back:  dec di
        cmp byte [di], '\'
        jne .back
        inc di
        mov si, di
        push di
        mov di, dname
        call copy_str
        pop di
        mov byte [di], 0
        ret

; The name at SI made full by DOS into DI; carry when DOS refuses it.
truename:
        mov ah, 60h
        int 21h
        ret

; Carry clear when the path at SI is an existing directory.
is_dir:
        mov dx, si
        mov ax, 4300h
        int 21h
        jc .no
        test cl, 10h
        jz .no
        clc
        ret
.no:    stc
        ret

; Carry clear when the text at SI ends in \ or / or :.
ends_in_slash:
        call str_len
        jcxz .no
        mov bx, cx
        mov al, [si+bx-1]
        cmp al, '\'
        je .yes
        cmp al, '/'
        je .yes
        cmp al, ':'
        je .yes
.no:    stc
        ret
.yes:   clc
        ret

; Puts a backslash behind the path at SI unless it has one.
add_slash:
        call str_len
        mov bx, cx
        cmp byte [si+bx-1], '\'
        je .done
        mov word [si+bx], '\'
.done:  ret

; Carry set when the text at SI has no * or ?.
has_wild:
        push si
.c:     lodsb
        test al, al
        jz .none
        cmp al, '*'
        je .yes
        cmp al, '?'
        jne .c
.yes:   pop si
        clc
        ret
.none:  pop si
        stc
        ret

; Copies the text at SI with its zero to DI; DI ends on the zero.
copy_str:
        lodsb
        stosb
        test al, al
        jnz copy_str
        dec di
        ret

; --- the walk -------------------------------------------------------------------

; Copies the matching files of spath into dpath and, with /S, the
; subdirectories into directories of the same names.
walk:
        push bp
        sub sp, DTA_SIZE
        mov bp, sp
        mov byte [made_dir], 0
        test byte [flags], F_EMPTY
        jz .files
        call make_dpath
.files: mov dx, bp
        mov ah, 1Ah
        int 21h
        mov si, pattern
        call spath_end
        call copy_str
        mov dx, spath
        xor cx, cx                      ; normal and read-only files
        mov ah, 4Eh
        int 21h
.file:  jc .subdirs
        call check_break
        inc word [matched]
        call make_dpath
        call copy_found
        mov dx, bp
        mov ah, 1Ah
        int 21h
        mov ah, 4Fh
        int 21h
        jmp .file
.subdirs:
        call spath_end
        mov byte [di], 0
        test byte [flags], F_SUB
        jz .done
        mov si, all_files
        call copy_str
        mov dx, spath
        mov cx, 10h
        mov ah, 4Eh
        int 21h
.dir:   jc .done
        test byte [bp+15h], 10h
        jz .nextd
        cmp byte [bp+1Eh], '.'
        je .nextd
        call enter_dir
        jc .nextd
        push word [made_dir]
        call walk
        pop word [made_dir]
        call leave_dir
        mov dx, bp
        mov ah, 1Ah
        int 21h
.nextd: mov ah, 4Fh
        int 21h
        jmp .dir
.done:  call spath_end
        mov byte [di], 0
        add sp, DTA_SIZE
        pop bp
        ret

; DI = the end of spath's directory part (behind its last backslash).
spath_end:
        push si
        push cx
        mov si, spath
        call str_len
        mov di, si
        add di, cx
.back:  cmp byte [di-1], '\'
        je .done
        dec di
        jmp .back
.done:  pop cx
        pop si
        ret

; Appends the found directory (DTA at BP) to spath and dpath; carry when
; the paths would grow too long.
enter_dir:
        call spath_end
        mov ax, di
        sub ax, spath
        cmp ax, PATHMAX - 30
        jae .long
        mov si, dpath
        call str_len
        cmp cx, PATHMAX - 30
        jae .long
        lea si, [bp+1Eh]
        call copy_str
        mov word [di], '\'
        mov si, dpath
        call str_len
        add si, cx
        mov di, si
        lea si, [bp+1Eh]
        call copy_str
        mov word [di], '\'
        clc
        ret
.long:  stc
        ret

; Takes the last directory off spath and dpath again.
leave_dir:
        mov si, spath
        call drop_last
        mov si, dpath
drop_last:
        call str_len
        mov bx, cx
        dec bx                          ; the backslash at the end
.back:  dec bx
        cmp byte [si+bx], '\'
        jne .back
        mov byte [si+bx+1], 0
        ret

; Creates dpath and the directories above it that do not exist yet.
make_dpath:
        cmp byte [made_dir], 0
        jne .done
        mov byte [made_dir], 1
        mov si, dpath
        call str_len
        mov bx, 3                       ; behind "C:\"
.part:  cmp bx, cx
        jae .done
        cmp byte [si+bx], '\'
        jne .next
        mov byte [si+bx], 0
        push cx
        push bx
        call is_dir
        jnc .there
        mov dx, si
        mov ah, 39h
        int 21h
        jnc .there
        pop bx
        pop cx
        mov byte [si+bx], '\'
        mov si, s_nodir
        mov di, dpath
        mov al, E_INIT
        jmp fail
.there: pop bx
        pop cx
        mov byte [si+bx], '\'
.next:  inc bx
        jmp .part
.done:  ret

; --- one file ---------------------------------------------------------------

; Copies the file found (DTA at BP) from spath to dpath.
copy_found:
        call spath_end
        lea si, [bp+1Eh]
        call copy_str
        mov si, dpath
        call str_len
        mov di, dst_file
        rep movsb
        cmp byte [dname], 0
        je .own
        mov si, dname
        jmp .name
.own:   lea si, [bp+1Eh]
.name:  call copy_str
        test byte [flags], F_ASK
        jz .go
        mov si, spath
        call put_str
        mov si, s_yn
        xor bl, bl
        call ask
        cmp al, 'Y'
        jne .skip
.go:    call same_file
        call may_overwrite
        jc .skip
        test byte [flags], F_ASK
        jnz .quiet
        mov si, spath
        call put_str
        call put_crlf
.quiet: call copy_file
        test byte [flags], F_VERIFY
        jz .done
        call verify_file
.done:  inc word [copied]
.skip:  ret

; Stops when the destination is the source itself: one host file (FE02h,
; the kernel's own call), else the same full name.
same_file:
        mov si, spath
        mov di, dst_file
        xor cx, cx
        mov ax, 0FE02h
        int 21h
        jc .names
        cmp cx, 5445h
        jne .names
        test al, al
        jz .done
        jmp .itself
.names: mov si, spath
        mov di, full_a
        call truename
        mov si, dst_file
        mov di, full_b
        call truename
        jc .done
        mov si, full_a
        mov di, full_b
        call str_len
        inc cx
        repe cmpsb
        jne .done
.itself:
        mov si, s_itself
        mov di, spath
        mov al, E_INIT
        jmp fail
.done:  ret

; Carry when an existing destination is to be kept.
may_overwrite:
        mov dx, dst_file
        mov ax, 4300h
        int 21h
        jc .go
        test cl, 10h
        jnz .isdir
        cmp byte [ask_overwrite], 0
        je .go
        mov si, s_overwrite
        call put_str
        mov si, dst_file
        call put_str
        mov si, s_yna
        mov bl, 1
        call ask
        cmp al, 'A'
        jne .one
        mov byte [ask_overwrite], 0
        jmp .go
.one:   cmp al, 'Y'
        je .go
        stc
        ret
.go:    clc
        ret
.isdir: mov si, s_nocreate
        mov di, dst_file
        mov al, E_WRITE
        jmp fail

; Shows the question SI and reads Y, N or (when BL is 1) A from the
; keyboard; the answer in AL, upper case.
ask:    call put_str
        call out_flush
.key:   call check_break
        call key_read
        cmp ax, 2C1Ah                   ; the keys have run out: no
        je .no
        call upcase_al
        cmp al, 'Y'
        je .ok
        cmp al, 'N'
        je .ok
        cmp al, 'A'
        jne .key
        test bl, bl
        jz .key
.ok:    call put_char
        call put_crlf
        ret
.no:    mov al, 'N'
        jmp .ok

; Copies spath to dst_file in large blocks, the date and time kept. A
; failure removes the unfinished copy and stops.
copy_file:
        mov dx, spath
        mov ax, 3D00h
        int 21h
        jc .srcerr
        mov [in_h], ax
        mov dx, dst_file
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc .dsterr
        mov [out_h], ax
.block: call check_break_open
        mov bx, [in_h]
        mov cx, CHUNK
        xor dx, dx
        push ds
        mov ds, [buf_seg]
        mov ah, 3Fh
        int 21h
        pop ds
        jc .rderr
        test ax, ax
        jz .end
        mov cx, ax
        mov bx, [out_h]
        push ds
        mov ds, [buf_seg]
        mov ah, 40h
        int 21h
        pop ds
        jc .full
        cmp ax, cx
        jne .full
        jmp .block
.end:   mov bx, [in_h]
        mov ax, 5700h
        int 21h
        mov bx, [out_h]
        mov ax, 5701h
        int 21h
        mov ah, 3Eh
        int 21h
        jc .full
        mov bx, [in_h]
        mov ah, 3Eh
        int 21h
        ret
.srcerr:
        mov si, s_cantread
        mov di, spath
        mov al, E_WRITE
        jmp fail
.dsterr:
        push ax
        mov bx, [in_h]
        mov ah, 3Eh
        int 21h
        pop ax
        mov si, s_denied
        cmp ax, 5
        je .say
        mov si, s_nocreate
.say:   mov di, dst_file
        mov al, E_WRITE
        jmp fail
.rderr: mov si, s_cantread
        mov di, spath
        mov al, E_WRITE
        jmp drop_copy
.full:  mov si, s_full
        mov di, dst_file
        mov al, E_WRITE
; Closes both files, removes the unfinished copy and stops with message SI
; about DI and level AL.
drop_copy:
        push ax
        push si
        push di
        mov bx, [out_h]
        mov ah, 3Eh
        int 21h
        mov bx, [in_h]
        mov ah, 3Eh
        int 21h
        mov dx, dst_file
        mov ah, 41h
        int 21h
        pop di
        pop si
        pop ax
        jmp fail

; Ctrl-C in the middle of a file drops that copy.
check_break_open:
        cmp byte [broken], 0
        je .done
        mov si, s_break
        xor di, di
        mov al, E_BREAK
        jmp drop_copy
.done:  ret

; Reads the copy back and compares it with the source.
verify_file:
        mov dx, spath
        mov ax, 3D00h
        int 21h
        jc .bad
        mov [in_h], ax
        mov dx, dst_file
        mov ax, 3D00h
        int 21h
        jc .bad1
        mov [out_h], ax
.block: mov bx, [in_h]
        xor dx, dx
        call read_half
        jc .bad2
        push ax
        mov bx, [out_h]
        mov dx, HALF
        call read_half
        pop cx
        jc .bad2
        cmp ax, cx
        jne .bad2
        jcxz .same
        push ds
        push es
        mov ds, [buf_seg]
        mov es, [cs:buf_seg]
        xor si, si
        mov di, HALF
        repe cmpsb
        pop es
        pop ds
        jne .bad2
        jmp .block
.same:  call close_both
        ret
.bad2:  call close_both
        jmp .bad
.bad1:  mov bx, [in_h]
        mov ah, 3Eh
        int 21h
.bad:   mov si, s_verify
        mov di, dst_file
        mov al, E_WRITE
        jmp fail

; Reads up to HALF bytes of handle BX to buf_seg:DX; AX = bytes.
read_half:
        mov cx, HALF
        push ds
        mov ds, [buf_seg]
        mov ah, 3Fh
        int 21h
        pop ds
        ret

close_both:
        mov bx, [in_h]
        mov ah, 3Eh
        int 21h
        mov bx, [out_h]
        mov ah, 3Eh
        int 21h
        ret

F_SUB    equ 1
F_EMPTY  equ 2
F_ASK    equ 4
F_VERIFY equ 8
F_YES    equ 10h

prog_name db "XCOPY", 0
help_text:
        db "Copies files and directory trees.", 13, 10, 13, 10
        db "XCOPY source [destination] [/S [/E]] [/P] [/V] [/Y | /-Y]", 13, 10, 13, 10
        db "  source       a file, a pattern with * and ?, or a directory (all its files)", 13, 10
        db "  destination  a directory (created when missing) or, for one named file", 13, 10
        db "               without /S, a file name; the current directory when left out", 13, 10
        db "  /S  subdirectories too, those that have files to copy", 13, 10
        db "  /E  with /S, empty subdirectories as well", 13, 10
        db "  /P  asks before each file", 13, 10
        db "  /V  reads every copy back and compares it with its source", 13, 10
        db "  /Y  overwrites files without asking", 13, 10
        db "  /-Y asks before overwriting a file (the default)", 13, 10, 13, 10
        db "Copies keep the date and time of their source; hidden and system files", 13, 10
        db "are left out. A copy that fails is removed and XCOPY stops.", 13, 10
        db "Exit codes: 0 done, 1 no file found, 2 stopped by Ctrl+C,", 13, 10
        db "4 bad parameters, path or memory, 5 a read, write or verify error.", 13, 10, 0
switch_letters db "SEPVY"
switch_bits    db F_SUB, F_SUB | F_EMPTY, F_ASK, F_VERIFY, F_YES
all_files   db "*.*", 0
s_nosource  db "Required parameter missing", 0
s_copied    db " File(s) copied", 13, 10, 0
s_nofile    db "File not found", 0
s_cyclic    db "Cannot perform a cyclic copy", 0
s_itself    db "File cannot be copied onto itself", 0
s_nodir     db "Unable to create directory", 0
s_nocreate  db "Unable to create file", 0
s_cantread  db "Cannot read file", 0
s_full      db "Insufficient disk space", 0
s_verify    db "Verify error", 0
s_break     db "Stopped by Ctrl+C", 0
s_yn        db " (Y/N)? ", 0
s_overwrite db "Overwrite ", 0
s_yna       db " (Yes/No/All)? ", 0
ask_overwrite db 1
flags       db 0
result      db 0
broken      db 0
src_wild    db 0
made_dir    db 0, 0
copied      dw 0
matched     dw 0
top_sp      dw 0
buf_seg     dw 0
in_h        dw 0
out_h       dw 0
src         times PATHMAX db 0
dst         times PATHMAX db 0
dname       times 14 db 0

section .bss
spath     resb PATHMAX + 16
dpath     resb PATHMAX + 16
pattern   resb PATHMAX
dst_file  resb PATHMAX + 16
full_a    resb PATHMAX
full_b    resb PATHMAX
