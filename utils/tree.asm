; TREE: the directories under a path as a tree, with files under /F.
;
; Each level counts its subdirectories (the last one gets the closing
; corner), then copies their names into a block of its own and goes down
; into each: no search stays open while a child is shown, since DOS keeps
; only so many searches at a time.
%include "lib.inc"

prog_name: db "TREE", 0
help_text:
        db "Graphically displays the directory structure of a drive or path.", 13, 10, 13, 10
        db "TREE [drive:][path] [/F] [/A]", 13, 10, 13, 10
        db "  /F   Displays the names of the files in each directory.", 13, 10
        db "  /A   Uses ASCII instead of extended characters.", 13, 10, 13, 10
        db "Entries come in the order the directory holds them. Hidden and system", 13, 10
        db "entries are left out. Error level: 0 shown, 1 error.", 13, 10, 0

s_listing:  db "Directory PATH listing", 0
s_forvol:   db " for Volume ", 0
s_serial:   db "Volume Serial Number is ", 0
s_nosub:    db "No subdirectories exist", 13, 10, 0
s_badpath:  db "Invalid path", 0
s_toodeep:  db "Path too long to look into: ", 0
s_stars:    db "*.*", 0

; Line pieces: graphic (code page 437) and ASCII.
g_branch:   db 0C3h, 0C4h, 0C4h, 0C4h, 0
g_last:     db 0C0h, 0C4h, 0C4h, 0C4h, 0
g_bar:      db 0B3h, "   ", 0
a_branch:   db "+---", 0
a_last:     db "\---", 0
a_bar:      db "|   ", 0
s_blank4:   db "    ", 0

PATH_MAX equ 240

; A level's frame below BP.
F_DTA   equ -44                 ; 43-byte find record
F_COUNT equ -46                 ; subdirectories in this directory
F_SEEN  equ -48                 ; subdirectories shown so far
F_PLEN  equ -50                 ; the path's length for this directory
F_NAMES equ -52                 ; segment of the subdirectories' names
F_SIZE  equ 52
NAME_SIZE equ 13
MAX_SUBDIRS equ 65535 / NAME_SIZE

main:
        xor ax, ax
        mov [opt_f], al
        mov [opt_a], al
        mov [have_path], al
        mov [prefix_len], ax
        mov [subdirs_total], ax
.opts:  call arg_next
        jc .ready
        cmp al, '/'
        jne .path
        cmp cx, 2
        jne .bad
        call sw_letter
        cmp al, 'F'
        je .f
        cmp al, 'A'
        je .a
.bad:   mov si, arg_buf
        jmp die_switch
.f:     mov byte [opt_f], 1
        jmp .opts
.a:     mov byte [opt_a], 1
        jmp .opts
.path:  cmp byte [have_path], 0
        jne .param
        mov byte [have_path], 1
        mov di, given
        inc cx
        rep movsb
        jmp .opts
.param: jmp die_param
.ready: cmp byte [opt_a], 0
        je .graphic
        mov word [p_branch], a_branch
        mov word [p_last], a_last
        mov word [p_bar], a_bar
        jmp .canon
.graphic:
        mov word [p_branch], g_branch
        mov word [p_last], g_last
        mov word [p_bar], g_bar
.canon: cmp byte [have_path], 0
        jne .named
        mov word [given], '.'
.named: mov si, given           ; the fully qualified name
        mov di, path
        mov ah, 60h
        int 21h
        jc .invalid
        mov di, path
        call str_len_di
        mov [path_len], cx
        call check_dir
        jc .invalid
        call header
        mov si, path
        call put_str
        call put_crlf
        call show_dir
        cmp word [subdirs_total], 0
        jne .done
        mov si, s_nosub
        call put_str
.done:  xor al, al
        jmp exit
.invalid:
        mov di, given
        mov si, s_badpath
        mov al, 1
        jmp die_arg

; CF set unless path names a directory that can be searched.
check_dir:
        call add_stars
        mov dx, dta0
        mov ah, 1Ah
        int 21h
        mov dx, path
        mov cx, 10h
        mov ah, 4Eh
        int 21h
        call cut_path
        jnc .ok
        cmp ax, 18              ; an empty root: nothing found, but there
        je .ok
        cmp ax, 2
        je .ok
        stc
        ret
.ok:    clc
        ret

; "\*.*" (or "*.*" behind a root's backslash) at the path's end.
add_stars:
        push si
        push di
        mov di, path
        add di, [path_len]
        cmp byte [di-1], '\'
        je .copy
        mov al, '\'
        stosb
.copy:  mov si, s_stars
.c:     lodsb
        stosb
        or al, al
        jnz .c
        pop di
        pop si
        ret

; Cuts the path back to path_len (keeps the flags).
cut_path:
        pushf
        push di
        mov di, path
        add di, [path_len]
        mov byte [di], 0
        pop di
        popf
        ret

; The heading: the volume label and serial number of the path's drive.
header:
        mov si, s_listing
        call put_str
        mov al, [path]
        mov [label_pat], al
        mov dx, dta0
        mov ah, 1Ah
        int 21h
        mov dx, label_pat
        mov cx, 08h
        mov ah, 4Eh
        int 21h
        jc .nolabel
        mov si, s_forvol
        call put_str
        mov si, dta0 + 1Eh      ; the label, without the dot of 8.3 names
.lc:    lodsb
        or al, al
        jz .nolabel
        cmp al, '.'
        je .lc
        call put_char
        jmp .lc
.nolabel:
        call put_crlf
        mov al, [path]
        sub al, 'A' - 1
        mov bl, al
        mov ax, 6900h
        mov dx, serial_buf
        int 21h
        jc .done
        mov si, s_serial
        call put_str
        mov ax, [serial_buf+4]
        call put_hex
        mov al, '-'
        call put_char
        mov ax, [serial_buf+2]
        call put_hex
        call put_crlf
.done:  ret

; Shows the files (under /F) and the subdirectories of path, recursively.
show_dir:
        push bp
        mov bp, sp
        sub sp, F_SIZE
        mov ax, [path_len]
        mov [bp+F_PLEN], ax
        xor ax, ax
        mov [bp+F_COUNT], ax
        mov [bp+F_SEEN], ax
        call count_subdirs
        cmp byte [opt_f], 0
        je .dirs
        call show_files
.dirs:  mov ax, [bp+F_COUNT]
        add [subdirs_total], ax
        or ax, ax
        jz .done
        call collect_names
.each:  mov ax, [bp+F_SEEN]
        cmp ax, [bp+F_COUNT]
        jae .free
        mov cx, NAME_SIZE       ; the name into the frame's record
        mul cx
        mov si, ax
        lea di, [bp+F_DTA+1Eh]
        push ds
        mov ds, [bp+F_NAMES]
        rep movsb
        pop ds
        inc word [bp+F_SEEN]
        call show_subdir
        jmp .each
.free:  mov es, [bp+F_NAMES]
        mov ah, 49h
        int 21h
        push cs
        pop es
.done:  mov sp, bp
        pop bp
        ret

; The names of the F_COUNT subdirectories into a new block (F_NAMES);
; F_COUNT becomes the number found now.
collect_names:
        mov ax, [bp+F_COUNT]
        cmp ax, MAX_SUBDIRS
        ja .nomem
        mov cx, NAME_SIZE
        mul cx
        add ax, 15
        rcr ax, 1
        mov cl, 3
        shr ax, cl
        mov bx, ax
        call mem_alloc
        jc .nomem
        mov [bp+F_NAMES], ax
        xor bx, bx              ; names copied
        call find_first
        jc .end
.entry: call is_subdir
        jne .next
        cmp bx, [bp+F_COUNT]
        jae .end
        mov ax, NAME_SIZE
        mul bx
        mov di, ax
        lea si, [bp+F_DTA+1Eh]
        mov cx, NAME_SIZE
        mov es, [bp+F_NAMES]
        rep movsb
        push cs
        pop es
        inc bx
.next:  call find_next
        jnc .entry
.end:   mov [bp+F_COUNT], bx
        ret
.nomem: jmp die_memory

; One subdirectory: its branch line, then its own tree one level in.
show_subdir:
        mov si, prefix
        mov cx, [prefix_len]
        call put_bytes
        mov si, [p_branch]
        mov ax, [bp+F_SEEN]
        cmp ax, [bp+F_COUNT]
        jne .b
        mov si, [p_last]
.b:     call put_str
        lea si, [bp+F_DTA+1Eh]
        call put_str
        call put_crlf
        mov di, path            ; path \ name
        add di, [bp+F_PLEN]
        cmp byte [di-1], '\'
        je .sep
        mov al, '\'
        stosb
.sep:   lea si, [bp+F_DTA+1Eh]
.c:     lodsb
        stosb
        or al, al
        jnz .c
        dec di
        sub di, path
        cmp di, PATH_MAX
        ja .deep
        mov [path_len], di
        mov di, prefix          ; the prefix for the next level
        add di, [prefix_len]
        mov si, [p_bar]
        mov ax, [bp+F_SEEN]
        cmp ax, [bp+F_COUNT]
        jne .bar
        mov si, s_blank4
.bar:   movsw
        movsw
        add word [prefix_len], 4
        call show_dir
        sub word [prefix_len], 4
        jmp .back
.deep:  call too_long
.back:  mov ax, [bp+F_PLEN]
        mov [path_len], ax
        call cut_path
        ret

; F_COUNT = the subdirectories of path.
count_subdirs:
        call find_first
        jc .none
.each:  call is_subdir
        jne .next
        inc word [bp+F_COUNT]
.next:  call find_next
        jnc .each
        ret
.none:  cmp ax, 3               ; DOS cannot reach it: a path too long
        jne .done
        call too_long
.done:  ret

; "TREE: Path too long, not shown: PATH" on standard error.
too_long:
        call err_head
        mov si, s_toodeep
        call err_str
        mov si, path
        call err_str
        mov si, s_crlf
        call err_str
        ret

; The files of path, each under the prefix and a bar when subdirectories
; follow; a line with only that bar ends them.
show_files:
        mov byte [any_file], 0
        call find_first
        jc .done
.each:  test byte [bp+F_DTA+15h], 10h
        jnz .next
        mov byte [any_file], 1
        call file_indent
        lea si, [bp+F_DTA+1Eh]
        call put_str
        call put_crlf
.next:  call find_next
        jnc .each
.done:  cmp byte [any_file], 0
        je .r
        mov si, prefix          ; the closing line, without trailing blanks
        mov cx, [prefix_len]
        cmp word [bp+F_COUNT], 0
        je .trim
        call put_bytes
        mov si, [p_bar]
        lodsb
        call put_char
        jmp .eol
.trim:  jcxz .eol
        mov di, si
        add di, cx
        cmp byte [di-1], ' '
        jne .out
        dec cx
        jmp .trim
.out:   call put_bytes
.eol:   call put_crlf
.r:     ret

file_indent:
        mov si, prefix
        mov cx, [prefix_len]
        call put_bytes
        mov si, s_blank4
        cmp word [bp+F_COUNT], 0
        je .p
        mov si, [p_bar]
.p:     call put_str
        ret

; ZF set when the frame's find record holds a subdirectory other than
; . and ..
is_subdir:
        test byte [bp+F_DTA+15h], 10h
        jz .no
        cmp byte [bp+F_DTA+1Eh], '.'
        je .no
        cmp al, al
        ret
.no:    or sp, sp               ; SP is never 0: ZF clear
        ret

; Find first and next of path\*.* (normal entries and directories) with
; the frame's record; CF set when there is none (more).
find_first:
        call frame_dta
        call add_stars
        mov dx, path
        mov cx, 10h
        mov ah, 4Eh
        int 21h
        call cut_path
        ret

find_next:
        call frame_dta
        mov ah, 4Fh
        int 21h
        ret

frame_dta:
        lea dx, [bp+F_DTA]
        mov ah, 1Ah
        int 21h
        ret

label_pat:  db "?:\*.*", 0

        section .bss
opt_f:      resb 1
opt_a:      resb 1
have_path:  resb 1
any_file:   resb 1
p_branch:   resw 1
p_last:     resw 1
p_bar:      resw 1
path_len:   resw 1
prefix_len: resw 1
subdirs_total: resw 1
serial_buf: resb 26
dta0:       resb 43
given:      resb 130
path:       resb 260
prefix:     resb 4 * PATH_MAX / 2 + 8
