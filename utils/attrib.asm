; ATTRIB [+R|-R] [+A|-A] [+H|-H] [+S|-S] [files] [/S]: shows or changes the
; read-only, archive, hidden and system attributes of files.
%include "lib.inc"

PATHMAX equ 128
DTA_SIZE equ 44

main:
        mov byte [lib_fail_level], 2
.arg:   call arg_next
        jc .run
        cmp al, '/'
        je .switch
        cmp al, '+'
        je .mask
        cmp al, '-'
        je .mask
        cmp byte [spec], 0
        jne .param
        cmp cx, PATHMAX - 16
        jae .param
        mov di, spec
        inc cx
        rep movsb
        jmp .arg
.switch:
        push si
        call sw_letter
        cmp al, 'S'
        jne .badsw
        cmp byte [si], 0
        jne .badsw
        pop si
        mov byte [subdirs], 1
        jmp .arg
.badsw: pop si
        jmp die_switch
.mask:  cmp cx, 2
        jne .param
        mov bl, [si]
        mov al, [si+1]
        call upcase_al
        mov di, letters
        mov cx, 4
        repne scasb
        jne .param
        mov al, [di+3]                  ; the bit of that letter
        cmp bl, '+'
        jne .clear
        or [set_bits], al
        jmp .arg
.clear: or [clear_bits], al
        jmp .arg
.param: jmp die_param

.run:   mov al, [set_bits]
        or al, [clear_bits]
        mov [changing], al
        call split_spec
        call walk
        cmp word [found], 0
        jne .done
        mov si, s_nofile
        cmp byte [no_path], 0
        je .none
        mov si, s_nopath
.none:
        mov di, spec
        mov al, 1
        jmp die_arg
.done:  mov al, [result]
        jmp exit

; Cuts spec into its directory, made full by DOS (truename), in path and its
; name pattern in pattern; a spec without a name means all files.
split_spec:
        mov si, spec
        cmp byte [si], 0
        jne .have
        mov word [si], '*.'
        mov word [si+2], '*'
.have:  call str_len
        mov di, si
        add di, cx                      ; the name starts behind the last \ / or :
.back:  cmp di, si
        je .cut
        mov al, [di-1]
        cmp al, '\'
        je .cut
        cmp al, '/'
        je .cut
        cmp al, ':'
        je .cut
        dec di
        jmp .back
.cut:   push di
        mov si, di                      ; the pattern
        mov di, pattern
        call copy_str
        pop di
        mov si, spec                    ; the directory, as given
        mov cx, di
        sub cx, si
        mov di, dirbuf
        rep movsb
        mov byte [di], '.'              ; "C:" and "SUB\" mean their directory
        mov byte [di+1], 0
        cmp byte [pattern], 0
        jne .full
        mov word [pattern], '*.'
        mov word [pattern+2], '*'
.full:  mov si, dirbuf
        mov di, path
        mov ah, 60h
        int 21h
        jc .nopath
        mov si, path
        call str_len
        mov bx, cx
        cmp byte [path+bx-1], '\'
        je .slash
        mov byte [path+bx], '\'
        inc bx
.slash: mov [path_len], bx
        ret
.nopath:
        mov si, s_nopath
        mov di, spec
        mov al, 1
        jmp die_arg

; Handles the files in the directory path[0..path_len) and, with /S, its
; subdirectories.
walk:
        push bp
        sub sp, DTA_SIZE
        mov bp, sp
        mov dx, bp
        mov ah, 1Ah
        int 21h
        mov si, pattern
        call put_path_name
        mov cx, 27h                     ; files of every kind, no directories
        call has_wildcard
        jc .first
        mov cx, 37h                     ; a name alone may be a directory
.first: mov dx, path
        mov ah, 4Eh
        int 21h
        jnc .file
        cmp ax, 3
        jne .subdirs
        mov byte [no_path], 1
        jmp .subdirs
.file:  jc .subdirs
        cmp byte [bp+1Eh], '.'
        je .nextf
        inc word [found]
        lea si, [bp+1Eh]
        call put_path_name
        call one_file
.nextf: mov ah, 4Fh
        int 21h
        jmp .file
.subdirs:
        cmp byte [subdirs], 0
        je .done
        mov si, all_files
        call put_path_name
        mov dx, path
        mov cx, 37h
        mov ah, 4Eh
        int 21h
.dir:   jc .done
        test byte [bp+15h], 10h
        jz .nextd
        cmp byte [bp+1Eh], '.'
        je .nextd
        lea si, [bp+1Eh]
        call put_path_name
        mov di, path
        add di, [path_len]
        call str_end
        cmp di, path + PATHMAX - 14
        jae .nextd                      ; too deep for a DOS path
        mov byte [di], '\'
        inc di
        mov byte [di], 0
        push word [path_len]
        sub di, path
        mov [path_len], di
        call walk
        pop word [path_len]
        mov dx, bp                      ; the search goes on with this DTA
        mov ah, 1Ah
        int 21h
.nextd: mov ah, 4Fh
        int 21h
        jmp .dir
.done:  add sp, DTA_SIZE
        pop bp
        ret

; Shows or changes the file named in path.
one_file:
        mov dx, path
        mov ax, 4300h
        int 21h
        jc .error
        cmp byte [changing], 0
        jne .change
        mov al, ' '
        test cl, 20h
        jz .a
        mov al, 'A'
.a:     call put_char
        mov si, s_four
        call put_str
        mov al, 'S'
        test cl, 04h
        call flag
        mov al, 'H'
        test cl, 02h
        call flag
        mov al, 'R'
        test cl, 01h
        call flag
        mov si, s_five
        call put_str
        mov si, path
        call put_str
        jmp put_crlf
.change:
        mov al, [clear_bits]
        not al
        and cl, al
        or cl, [set_bits]
        and cx, 37h
        mov ax, 4301h
        int 21h
        jc .error
        ret
.error: mov si, s_denied
        cmp ax, 5
        je .say
        mov si, s_fail
.say:   mov di, path
        call err_arg
        mov byte [result], 3
        ret

; AL when the flags say nonzero, else a blank.
flag:   jnz .show
        mov al, ' '
.show:  jmp put_char

; Puts the name at SI behind the directory in path.
put_path_name:
        mov di, path
        add di, [path_len]
copy_str:
        lodsb
        stosb
        test al, al
        jnz copy_str
        ret

; DI = the zero behind the text at DI.
str_end:
        cmp byte [di], 0
        je .done
        inc di
        jmp str_end
.done:  ret

; Carry when pattern has a * or ?.
has_wildcard:
        mov si, pattern
.c:     lodsb
        test al, al
        jz .none
        cmp al, '*'
        je .yes
        cmp al, '?'
        jne .c
.yes:   stc
        ret
.none:  clc
        ret

prog_name db "ATTRIB", 0
help_text:
        db "Shows or changes file attributes.", 13, 10, 13, 10
        db "ATTRIB [+R|-R] [+A|-A] [+H|-H] [+S|-S] [[drive:][path]filename] [/S]", 13, 10, 13, 10
        db "  +  sets an attribute, - clears it:", 13, 10
        db "  R  read-only   A  archive   H  hidden   S  system", 13, 10
        db "  /S the matching files in all subdirectories too", 13, 10, 13, 10
        db "Without + or - it lists the files: A, then S H R, then the full name.", 13, 10
        db "Wildcards match files of every kind but no directories; a name without", 13, 10
        db "wildcards may name a directory. No name means all files (*.*).", 13, 10
        db "Exit codes: 0 done, 1 no file found or path not found,", 13, 10
        db "2 bad parameter, 3 an attribute could not be changed.", 13, 10, 0
letters     db "RAHS"
attr_bits   db 01h, 20h, 02h, 04h
all_files   db "*.*", 0
s_four      db "    ", 0
s_five      db "     ", 0
s_nofile    db "File not found", 0
s_fail      db "Cannot change attributes", 0
result      db 0
set_bits    db 0
clear_bits  db 0
subdirs     db 0
changing    db 0
no_path     db 0
found       dw 0
path_len    dw 0
spec        times PATHMAX db 0

section .bss
pattern   resb PATHMAX
dirbuf    resb PATHMAX
path      resb PATHMAX + 16
