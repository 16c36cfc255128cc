; EDIT [file]: a small full-screen text editor on the BIOS screen and keyboard.
; The text lives in its own 64 KB segment, lines ending in LF (CR LF in the
; file). A save writes a temporary file beside the target and only then
; replaces the old file, so a failed save leaves the old file whole.
;
; It takes its start-up, upper case, string lengths, numbers, standard output
; and its error messages (on standard error, before the screen is its own)
; from lib.inc. It follows the window's size: every drawing reads it from the
; BIOS data area, and a key wait gives way when it changes.
%include "lib.inc"
        cpu 286

IOSIZE   equ 4096
CLIPMAX  equ 16384
NAMEMAX  equ 79
FINDMAX  equ 60
LF       equ 10
CR       equ 13

prog_name: db "EDIT", 0

main:
        mov di, bss_start               ; DOS does not clear what follows the image
        mov cx, prog_end - bss_start
        xor al, al
        rep stosb
        mov sp, stack_top
        call parse_args
        call get_memory
        mov dx, on_break                ; Ctrl-C must not leave the screen half drawn
        mov ax, 2523h
        int 21h
        mov dx, on_crit                 ; a failing disk fails the call, no question
        mov ax, 2524h
        int 21h
        call upcase_name
        cmp byte [fname], 0
        je .run
        call load_file
.run:   call screen_setup
        call edit_loop
        call screen_restore
        xor al, al
        jmp exit

on_break:
        iret
on_crit:
        mov al, 3
        iret

; --- start-up ----------------------------------------------------------------

parse_args:
        mov si, 81h
.next:  call skip_blanks
        cmp al, CR
        je .done
        cmp al, '/'
        je .switch
        cmp byte [fname], 0
        jne .toomany
        mov di, fname
        xor cx, cx
.name:  lodsb
        cmp al, ' '
        jbe .ended
        cmp al, '/'
        je .ended
        inc cx
        cmp cx, NAMEMAX
        ja .toolong
        stosb
        jmp .name
.ended: dec si
        mov byte [di], 0
        jmp .next
.switch:
        inc si
        mov al, [si]
        cmp al, '?'
        je .help
        mov [sw_text+1], al
        mov di, sw_text
        mov si, s_badswitch
        mov al, 1
        jmp die_arg
.help:  mov si, help_text
        call put_str
        xor al, al
        jmp exit
.toomany:
        mov si, too_many
        jmp fail_usage
.toolong:
        mov si, name_long
        jmp fail_usage
.done:  ret

; AL = the first character at SI that is no blank (SI points at it).
skip_blanks:
        mov al, [si]
        cmp al, ' '
        je .skip
        cmp al, 9
        jne .done
.skip:  inc si
        jmp skip_blanks
.done:  ret

fail_usage:
        mov al, 1
        jmp die

; Keeps only the program's own memory and takes up to 64 KB for the text.
get_memory:
        mov bx, prog_end + 15
        mov cl, 4
        shr bx, cl
        mov ah, 4Ah
        int 21h
        mov bx, 1000h
        mov ah, 48h
        int 21h
        jnc .got
        cmp bx, 100h
        jb .none
        mov ah, 48h
        int 21h
        jc .none
.got:   mov [tseg], ax
        mov ax, 0FFF0h
        cmp bx, 1000h
        jae .cap
        mov ax, bx
        mov cl, 4
        shl ax, cl
.cap:   mov [tcap], ax
        ret
.none:  mov si, no_memory
        mov al, 2
        jmp die

; Reads the named file into the text; a missing file starts a new one.
load_file:
        mov dx, fname
        mov ax, 3D00h
        int 21h
        jnc .opened
        cmp ax, 2
        jne .fail
        mov word [msg], new_file
        ret
.opened:
        mov [handle], ax
        xor di, di
        mov byte [pend_cr], 0
.read:  mov ah, 3Fh
        mov bx, [handle]
        mov cx, IOSIZE
        mov dx, iobuf
        int 21h
        jc .rfail
        test ax, ax
        jz .eof
        mov cx, ax
        mov si, iobuf
        mov es, [tseg]
.byte:  lodsb
        cmp byte [pend_cr], 0
        je .plain
        mov byte [pend_cr], 0
        cmp al, LF
        je .plain
        mov ah, al
        mov al, CR
        call .store
        mov al, ah
.plain: cmp al, CR
        jne .keep
        mov byte [pend_cr], 1
        jmp .nextb
.keep:  call .store
.nextb: loop .byte
        jmp .read
.eof:   cmp byte [pend_cr], 0
        je .close
        mov es, [tseg]
        mov al, CR
        call .store
.close: mov [tlen], di
        mov bx, [handle]
        mov ah, 3Eh
        int 21h
        ret
.store: cmp di, [tcap]
        jae .big
        stosb
        ret
.big:   mov bx, [handle]
        mov ah, 3Eh
        int 21h
        mov si, too_big
        mov al, 2
        jmp die
.rfail: push ax
        mov bx, [handle]
        mov ah, 3Eh
        int 21h
        pop ax
.fail:  call error_text
        mov si, dx
        mov di, fname
        mov al, 2
        jmp die_arg

; --- screen ---------------------------------------------------------------------

; The screen's size, page and place in video memory, from the BIOS data area.
screen_setup:
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [4Ah]
        mov bl, [84h]
        mov cx, [4Eh]
        mov dl, [62h]
        pop ds
        mov [bda_cols], ax
        mov [bda_last], bl
        mov [cols], ax
        mov [voff], cx
        mov [page], dl
        xor bh, bh
        test bl, bl
        jnz .rows
        mov bl, 24
.rows:  mov [trows], bx                 ; the last row is the status line
        cmp ax, 255
        jbe .ok
        mov word [cols], 80
.ok:    ret

; ZF when the window has kept the size screen_setup saw.
same_size:
        push ax
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [4Ah]
        cmp ax, [cs:bda_cols]
        jne .done
        mov al, [84h]
        cmp al, [cs:bda_last]
.done:  pop ds
        pop ax
        ret

; AX = the next key. Carry instead, with no key taken, when the window has
; changed its size meanwhile: the caller draws again.
wait_key:
        mov ah, 1
        int 16h
        jnz .take
        call kbd_ended                  ; a key script's end: its Ctrl-Z
        jc .take
        call same_size
        jne .resized
        mov ah, 86h                     ; a short wait, not a spin
        xor cx, cx
        mov dx, 20000
        int 15h
        jmp wait_key
.take:  xor ah, ah
        int 16h
        clc
        ret
.resized:
        stc
        ret

; Leaves the whole screen blank, whatever its size now, the cursor at the top.
screen_restore:
        call screen_setup
        mov ax, 0600h
        mov bh, 07h
        xor cx, cx
        mov dh, [trows]
        mov dl, [cols]
        dec dl
        int 10h
        xor dx, dx
        jmp set_cursor

; DH = row, DL = column.
set_cursor:
        mov ah, 02h
        mov bh, [page]
        int 10h
        ret

draw:
        call same_size
        je .sized
        call screen_setup
.sized: call adjust_view
        mov es, [vseg]
        mov di, [voff]
        mov bx, [top]
        mov byte [past_end], 0
        mov dx, [trows]
.row:   cmp byte [past_end], 0
        jne .blank
        call draw_line
        jmp .next
.blank: mov cx, [cols]
        mov ax, 0720h
        rep stosw
.next:  dec dx
        jnz .row
        call build_status
        call put_status
        mov dh, [crow]
        mov dl, [ccol]
        sub dl, [hcol]
        jmp set_cursor

; Draws the line at BX into ES:DI (one screen row) and moves BX to the next
; line, or sets past_end.
draw_line:
        push dx
        mov si, bx
        mov dx, [tlen]
        mov cx, [hcol]
        push ds
        mov ds, [tseg]
.skip:  jcxz .show
        cmp si, dx
        jae .show
        cmp byte [si], LF
        je .show
        inc si
        dec cx
        jmp .skip
.show:  mov cx, [cs:cols]
        mov ah, 07h
.char:  cmp si, dx
        jae .fill
        mov al, [si]
        cmp al, LF
        je .fill
        stosw
        inc si
        loop .char
.fill:  mov al, ' '
        rep stosw
        pop ds
        mov ax, si
        call next_line
        jnc .more
        mov byte [past_end], 1
.more:  mov bx, ax
        pop dx
        ret

; Writes statbuf to the status row in black on grey.
put_status:
        mov es, [vseg]
        mov ax, [trows]
        mul word [cols]
        shl ax, 1
        add ax, [voff]
        mov di, ax
        mov si, statbuf
        mov cx, [cols]
        mov ah, 70h
.c:     mov al, [si]
        test al, al
        jz .pad
        inc si
        stosw
        loop .c
        ret
.pad:   mov al, ' '
        rep stosw
        ret

build_status:
        mov di, statbuf
        mov si, [msg]
        test si, si
        jz .normal
        mov word [msg], 0
        call copy_z
        jmp .end
.normal:
        mov si, untitled
        cmp byte [fname], 0
        je .name
        mov si, fname
.name:  call copy_z
        mov si, line_label
        call copy_z
        call line_number
        call put_number
        mov si, col_label
        call copy_z
        mov ax, [ccol]
        inc ax
        call put_number
        cmp byte [modified], 0
        je .ins
        mov si, mod_label
        call copy_z
.ins:   cmp byte [insert_mode], 0
        jne .help
        mov si, ovr_label
        call copy_z
.help:  mov si, help_hint
        call copy_z
.end:   mov byte [di], 0
        ret

; Keeps the cursor on the screen: sets top, hcol, crow and ccol.
adjust_view:
        mov ax, [top]
        cmp ax, [tlen]
        jbe .valid
        mov ax, [tlen]
.valid: call line_start
        mov [top], ax
        mov ax, [cur]
        call line_start
        mov [cur_ls], ax
        cmp ax, [top]
        jae .count
        mov [top], ax
.count: xor cx, cx
        mov ax, [top]
.walk:  cmp ax, [cur_ls]
        jae .got
        call next_line
        jc .got
        inc cx
        jmp .walk
.got:   cmp cx, [trows]
        jb .rowok
        sub cx, [trows]
        inc cx
        mov ax, [top]
.down:  call next_line
        loop .down
        mov [top], ax
        mov cx, [trows]
        dec cx
.rowok: mov [crow], cx
        mov ax, [cur]
        sub ax, [cur_ls]
        mov [ccol], ax
        cmp ax, [hcol]
        jae .right
        mov [hcol], ax
        ret
.right: mov bx, [hcol]
        add bx, [cols]
        cmp ax, bx
        jb .done
        sub ax, [cols]
        inc ax
        mov [hcol], ax
.done:  ret

; --- text -------------------------------------------------------------------------

; AX = position -> AX = start of its line.
line_start:
        push si
        push ds
        mov si, ax
        mov ds, [tseg]
.back:  test si, si
        jz .done
        cmp byte [si-1], LF
        je .done
        dec si
        jmp .back
.done:  mov ax, si
        pop ds
        pop si
        ret

; AX = position -> AX = its line's end (the LF, or the end of the text).
line_end:
        push cx
        push di
        push es
        mov cx, [tlen]
        sub cx, ax
        jbe .last
        mov di, ax
        mov es, [tseg]
        mov al, LF
        repne scasb
        jne .last
        lea ax, [di-1]
        jmp .done
.last:  mov ax, [tlen]
.done:  pop es
        pop di
        pop cx
        ret

; AX = position -> AX = start of the next line; carry (AX unchanged) when
; there is none.
next_line:
        push bx
        mov bx, ax
        call line_end
        cmp ax, [tlen]
        jae .none
        inc ax
        pop bx
        clc
        ret
.none:  mov ax, bx
        pop bx
        stc
        ret

; Inserts CX bytes from DS:SI at the cursor, which moves behind them.
insert:
        mov ax, [tcap]
        sub ax, [tlen]
        cmp ax, cx
        jb .full
        push si
        push cx
        mov es, [tseg]
        mov bx, cx
        mov cx, [tlen]
        sub cx, [cur]
        jcxz .moved
        mov si, [tlen]
        dec si
        lea di, [si+bx]
        push ds
        mov ds, [tseg]
        std
        rep movsb
        cld
        pop ds
.moved: pop cx
        pop si
        mov di, [cur]
        add [cur], cx
        add [tlen], cx
        rep movsb
        mov byte [modified], 1
        clc
        ret
.full:  mov word [msg], text_full
        stc
        ret

; Removes CX bytes at position AX.
delete:
        mov es, [tseg]
        mov di, ax
        mov si, ax
        add si, cx
        sub [tlen], cx
        mov cx, [tlen]
        sub cx, di
        push ds
        mov ds, [tseg]
        rep movsb
        pop ds
        mov byte [modified], 1
        ret

; AX = line number of the cursor, from 1.
line_number:
        push di
        mov cx, [cur]
        mov es, [tseg]
        xor di, di
        mov bx, 1
        jcxz .done
        mov al, LF
.scan:  repne scasb
        jne .done
        inc bx
        test cx, cx
        jnz .scan
.done:  mov ax, bx
        pop di
        ret

; --- the editing loop ---------------------------------------------------------------

edit_loop:
        mov byte [quit], 0
.key:   call draw
        call wait_key
        jc .key
        mov byte [keep_col], 0
        mov byte [cut_now], 0
        call dispatch
        cmp byte [keep_col], 0
        jne .col
        mov word [want_col], 0FFFFh
.col:   mov al, [cut_now]
        mov [last_cut], al
        cmp byte [quit], 0
        je .key
        ret

; AX = the key from INT 16h.
dispatch:
        test al, al
        jz .ext
        cmp al, 0E0h
        je .ext
        mov si, ctrl_keys
        mov bl, al
        call lookup
        jnc .run
        cmp al, ' '
        jb .none
        cmp al, 7Fh
        je .none
        jmp type_char
.ext:   mov si, ext_keys
        mov bl, ah
        call lookup
        jc .none
.run:   jmp bx
.none:  ret

; BX = the handler for key BL in the table at SI; carry when it has none.
lookup: mov bh, [si]
        test bh, bh
        jz .miss
        cmp bl, bh
        je .hit
        add si, 3
        jmp lookup
.hit:   mov bx, [si+1]
        clc
        ret
.miss:  stc
        ret

ctrl_keys:
        db 08h
        dw key_backspace
        db CR
        dw key_enter
        db 09h
        dw type_char
        db 13h                          ; Ctrl-S
        dw key_save
        db 17h                          ; Ctrl-W
        dw key_save_as
        db 06h                          ; Ctrl-F
        dw key_find
        db 0Bh                          ; Ctrl-K
        dw key_cut
        db 19h                          ; Ctrl-Y
        dw key_cut
        db 15h                          ; Ctrl-U
        dw key_paste
        db 16h                          ; Ctrl-V
        dw key_paste
        db 11h                          ; Ctrl-Q
        dw key_quit
        db 0
ext_keys:
        db 48h
        dw key_up
        db 50h
        dw key_down
        db 4Bh
        dw key_left
        db 4Dh
        dw key_right
        db 47h
        dw key_home
        db 4Fh
        dw key_end
        db 49h
        dw key_pgup
        db 51h
        dw key_pgdn
        db 77h                          ; Ctrl-Home
        dw key_top
        db 75h                          ; Ctrl-End
        dw key_bottom
        db 52h
        dw key_ins
        db 53h
        dw key_del
        db 3Bh                          ; F1
        dw key_help
        db 3Ch                          ; F2
        dw key_save
        db 3Dh                          ; F3
        dw find_next
        db 44h                          ; F10
        dw key_quit
        db 0

type_char:
        mov [keybuf], al
        cmp byte [insert_mode], 0
        jne .ins
        mov bx, [cur]
        cmp bx, [tlen]
        jae .ins
        mov es, [tseg]
        cmp byte [es:bx], LF
        je .ins
        mov [es:bx], al
        inc word [cur]
        mov byte [modified], 1
        ret
.ins:   mov si, keybuf
        mov cx, 1
        jmp insert

key_enter:
        mov al, LF
        mov [keybuf], al
        mov si, keybuf
        mov cx, 1
        jmp insert

key_backspace:
        mov ax, [cur]
        test ax, ax
        jz .none
        dec ax
        mov [cur], ax
        mov cx, 1
        jmp delete
.none:  ret

key_del:
        mov ax, [cur]
        cmp ax, [tlen]
        jae .none
        mov cx, 1
        jmp delete
.none:  ret

key_ins:
        xor byte [insert_mode], 1
        ret

key_left:
        cmp word [cur], 0
        je .none
        dec word [cur]
.none:  ret

key_right:
        mov ax, [cur]
        cmp ax, [tlen]
        jae .none
        inc word [cur]
.none:  ret

key_home:
        mov ax, [cur]
        call line_start
        mov [cur], ax
        ret

key_end:
        mov ax, [cur]
        call line_end
        mov [cur], ax
        ret

key_top:
        mov word [cur], 0
        ret

key_bottom:
        mov ax, [tlen]
        mov [cur], ax
        ret

; The column to keep on vertical moves, in AX.
wanted_col:
        mov byte [keep_col], 1
        mov ax, [want_col]
        cmp ax, 0FFFFh
        jne .have
        mov ax, [cur]
        call line_start
        mov bx, [cur]
        sub bx, ax
        mov ax, bx
        mov [want_col], ax
.have:  ret

; Moves the cursor to column BX of the line at AX (or that line's end).
goto_col:
        mov dx, ax
        call line_end
        add dx, bx
        jc .end
        cmp dx, ax
        jae .end
        mov ax, dx
.end:   mov [cur], ax
        ret

key_up:
        call wanted_col
move_up:                                ; carry when on the first line
        mov bx, [want_col]
        mov ax, [cur]
        call line_start
        test ax, ax
        jz .first
        dec ax
        call line_start
        call goto_col
        clc
        ret
.first: stc
        ret

key_down:
        call wanted_col
move_down:                              ; carry when on the last line
        mov bx, [want_col]
        mov ax, [cur]
        call next_line
        jc .last
        call goto_col
        clc
.last:  ret

key_pgup:
        call wanted_col
        mov cx, [trows]
        dec cx
        jz .done
.line:  push cx
        call move_up
        pop cx
        jc .done
        mov ax, [top]
        test ax, ax
        jz .next
        dec ax
        call line_start
        mov [top], ax
.next:  loop .line
.done:  ret

key_pgdn:
        call wanted_col
        mov cx, [trows]
        dec cx
        jz .done
.line:  push cx
        call move_down
        pop cx
        jc .done
        mov ax, [top]
        call next_line
        mov [top], ax
        loop .line
.done:  ret

key_help:
        mov word [msg], help_line
        ret

; Cuts the cursor's line into the clipboard; cuts in a row add up.
key_cut:
        mov ax, [cur]
        call line_start
        mov [cut_from], ax
        mov ax, [cur]
        call line_end
        mov byte [cut_lf], 0
        cmp ax, [tlen]
        jae .len
        inc ax
        mov byte [cut_lf], 1
.len:   sub ax, [cut_from]
        mov cx, ax
        jcxz .none                      ; an empty last line: nothing to cut
        cmp byte [last_cut], 0
        jne .append
        mov word [clip_len], 0
.append:
        mov ax, CLIPMAX - 1
        sub ax, [clip_len]
        cmp ax, cx
        jb .full
        mov byte [cut_now], 1
        push cx
        mov si, [cut_from]
        mov di, clip
        add di, [clip_len]
        add [clip_len], cx
        push ds
        pop es
        push ds
        mov ds, [tseg]
        rep movsb
        pop ds
        cmp byte [cut_lf], 0
        jne .cut
        mov byte [di], LF               ; a last line comes back as a whole line
        inc word [clip_len]
.cut:   pop cx
        mov ax, [cut_from]
        mov [cur], ax
        jmp delete
.full:  mov word [msg], clip_full
.none:  ret

; Pastes the clipboard's lines in front of the cursor's line.
key_paste:
        mov cx, [clip_len]
        jcxz .empty
        mov ax, [cur]
        call line_start
        mov bx, [cur]
        sub bx, ax
        push bx
        mov [cur], ax
        mov si, clip
        call insert
        pop bx
        add [cur], bx
        ret
.empty: mov word [msg], clip_empty
        ret

key_find:
        mov si, find_prompt
        mov di, find_text
        mov cx, FINDMAX
        call prompt_line
        jc .done
        jmp find_next
.done:  ret

; Finds the search text after the cursor, going round to the start.
find_next:
        cmp byte [find_text], 0
        je .none
        mov si, find_text
        call str_len
        mov [find_len], cx
        mov ax, [cur]
        inc ax
        cmp ax, [tlen]
        jbe .from
        mov ax, [tlen]
.from:  mov dx, [tlen]
        call search
        jnc .found
        xor ax, ax
        mov dx, [cur]
        inc dx
        call search
        jnc .found
        mov word [msg], not_found
        ret
.found: mov [cur], ax
        ret
.none:  mov word [msg], no_text
        ret

; Looks for find_text at positions AX .. DX-1 (case-insensitive). Carry
; when not found, else AX = position.
search:
        mov es, [tseg]
.pos:   cmp ax, dx
        jae .no
        mov bx, [tlen]
        sub bx, ax
        cmp bx, [find_len]
        jb .no
        mov si, find_text
        mov di, ax
        mov cx, [find_len]
.cmp:   push ax
        mov al, [es:di]
        call upcase_al
        mov ah, al
        mov al, [si]
        call upcase_al
        cmp al, ah
        pop ax
        jne .next
        inc si
        inc di
        loop .cmp
        clc
        ret
.next:  inc ax
        jmp .pos
.no:    stc
        ret

; DOS names have no case: fname is shown in upper case.
upcase_name:
        push ds
        pop es
        mov si, fname
        call str_len
        mov di, si
        jmp upcase_buf

key_save:
        cmp byte [fname], 0
        je key_save_as
        jmp save_file

key_save_as:
        mov si, fname
        mov di, new_name
        call copy_z
        mov byte [di], 0
        mov si, save_prompt
        mov di, new_name
        mov cx, NAMEMAX
        call prompt_line
        jc .done
        cmp byte [new_name], 0
        je .done
        mov si, fname
        mov di, old_name
        call copy_z
        mov byte [di], 0
        mov si, new_name
        mov di, fname
        call copy_z
        mov byte [di], 0
        call upcase_name
        call save_file
        jnc .done
        mov si, old_name                ; a failed save keeps the old name
        mov di, fname
        call copy_z
        mov byte [di], 0
.done:  ret

key_quit:
        cmp byte [modified], 0
        je .quit
        mov si, quit_prompt
        call ask_key
        cmp al, 'Y'
        je .save
        cmp al, 'N'
        je .quit
        ret
.save:  call key_save
        cmp byte [modified], 0
        jne .stay
.quit:  mov byte [quit], 1
.stay:  ret

; --- saving ----------------------------------------------------------------------------

; Saves the text to fname through a temporary file. Carry (and a message)
; when it failed; the old file is then untouched.
save_file:
        mov word [old_attr], 0FFFFh
        mov dx, fname
        mov ax, 4300h
        int 21h
        jc .fresh
        test cl, 19h                    ; read-only, directory or label
        jnz .refuse
        mov [old_attr], cx
.fresh: mov si, fname                   ; the temporary file goes beside it
        mov di, tmp_name
        call copy_z
.cut:   cmp di, tmp_name
        je .named
        mov al, [di-1]
        cmp al, '\'
        je .named
        cmp al, '/'
        je .named
        cmp al, ':'
        je .named
        dec di
        jmp .cut
.named: mov byte [di], 0
        mov dx, tmp_name
        xor cx, cx
        mov ah, 5Ah
        int 21h
        jc .error
        mov [handle], ax
        mov word [wpos], 0
.chunk: call fill_iobuf
        jcxz .written
        mov ah, 40h
        mov bx, [handle]
        mov dx, iobuf
        int 21h
        jc .werror
        cmp ax, cx
        je .chunk
        mov ax, 0FFFFh                  ; a short write: the disk is full
.werror:
        push ax
        mov bx, [handle]
        mov ah, 3Eh
        int 21h
        jmp .drop
.written:
        mov bx, [handle]
        mov ah, 3Eh
        int 21h
        jc .cerror
        cmp word [old_attr], 0FFFFh
        je .rename
        mov dx, fname
        mov ah, 41h
        int 21h
        jc .cerror
.rename:
        mov dx, tmp_name
        push ds
        pop es
        mov di, fname
        mov ah, 56h
        int 21h
        jc .stuck
        cmp word [old_attr], 0FFFFh
        je .saved
        mov cx, [old_attr]              ; hidden and system stay, archive is set
        and cx, 06h
        or cx, 20h
        mov dx, fname
        mov ax, 4301h
        int 21h
.saved: mov byte [modified], 0
        mov word [msg], saved
        clc
        ret
.refuse:
        mov ax, 5
        jmp .error
.cerror:
        push ax
.drop:  mov dx, tmp_name
        mov ah, 41h
        int 21h
        pop ax
.error: call error_text
        mov di, statbuf + 200
        push di
        mov si, dx
        call copy_z
        mov si, not_saved
        call copy_z
        mov byte [di], 0
        pop word [msg]
        stc
        ret
.stuck: mov word [msg], kept_tmp        ; the text is safe under the temporary name
        stc
        ret

; Fills iobuf from wpos with the text, LF written as CR LF. CX = bytes.
fill_iobuf:
        mov si, [wpos]
        mov dx, [tlen]
        mov di, iobuf
        push ds
        pop es
        push ds
        mov ds, [tseg]
.b:     cmp si, dx
        jae .full
        cmp di, iobuf + IOSIZE - 2
        jae .full
        lodsb
        cmp al, LF
        jne .st
        mov byte [es:di], CR
        inc di
.st:    stosb
        jmp .b
.full:  pop ds
        mov [wpos], si
        mov cx, di
        sub cx, iobuf
        ret

; DX = text for the DOS error code in AX (FFFFh: disk full).
error_text:
        mov si, errors
.next:  mov bx, [si]
        mov dx, [si+2]
        add si, 4
        cmp bx, ax
        je .done
        test bx, bx
        jnz .next
.done:  ret

; --- the status line as a prompt ------------------------------------------------------------

; Edits the ASCIIZ text at DI (at most CX characters) behind prompt SI on
; the status line. Carry when Esc cancelled it.
prompt_line:
        mov [p_prompt], si
        mov [p_buf], di
        mov [p_max], cx
.draw:  mov di, statbuf
        mov si, [p_prompt]
        call copy_z
        mov si, [p_buf]
        call copy_z
        mov byte [di], 0
        call put_status
        mov dx, di
        sub dx, statbuf
        cmp dx, [cols]
        jb .pos
        mov dx, [cols]
        dec dx
.pos:   mov dh, [trows]
        call set_cursor
        call wait_key
        jnc .typed
        call draw                       ; the text for the new size, then the prompt
        jmp .draw
.typed: mov si, [p_buf]
        call str_len
        mov bx, [p_buf]
        add bx, cx
        cmp al, CR
        je .ok
        cmp al, 1Bh
        je .cancel
        cmp ax, 2C1Ah                   ; no more keys
        je .cancel
        cmp al, 08h
        je .back
        cmp al, ' '
        jb .draw
        cmp cx, [p_max]
        jae .draw
        mov [bx], al
        mov byte [bx+1], 0
        jmp .draw
.back:  jcxz .draw
        mov byte [bx-1], 0
        jmp .draw
.ok:    clc
        ret
.cancel:
        stc
        ret

; Shows the question SI and returns the key, upper-cased, in AL.
ask_key:
        push si
        mov di, statbuf
        call copy_z
        mov byte [di], 0
        call put_status
        mov dx, di
        sub dx, statbuf
        mov dh, [trows]
        call set_cursor
        call wait_key
        pop si
        jnc .key
        call draw
        jmp ask_key
.key:   jmp upcase_al

; --- strings and output ----------------------------------------------------------------------

; Copies the ASCIIZ text at SI to DI (without its zero); DI ends behind it.
copy_z:
        push ds
        pop es
.c:     lodsb
        test al, al
        jz .done
        stosb
        jmp .c
.done:  ret

; Writes AX in decimal at DI.
put_number:
        push dx
        xor dx, dx
        call num_str
        pop dx
        jmp copy_z

; --- data ------------------------------------------------------------------------------------

help_text:
        db "Edits a text file on the full screen.", CR, LF, CR, LF
        db "EDIT [drive:][path]filename", CR, LF, CR, LF
        db "A missing file is a new one. Keys:", CR, LF
        db "  arrows, Home, End, PgUp, PgDn, Ctrl+Home, Ctrl+End  move", CR, LF
        db "  Ins  insert or overwrite      Del, Backspace  delete", CR, LF
        db "  Ctrl+S or F2  save            Ctrl+W  save as", CR, LF
        db "  Ctrl+F  find (any case)       F3  find again", CR, LF
        db "  Ctrl+Y or Ctrl+K  cut line    Ctrl+U or Ctrl+V  paste lines", CR, LF
        db "  Ctrl+Q or F10  quit (asks when the text changed)   F1  keys", CR, LF, CR, LF
        db "Lines are saved with CR LF. A save writes a temporary file first and then", CR, LF
        db "replaces the old file, so a failed save leaves the old file whole.", CR, LF
        db "Files up to 65,520 bytes (after CR LF become LF). A tab shows as one cell.", CR, LF
        db "Exit codes: 0 done, 1 bad command line, 2 file cannot be read.", CR, LF, 0
sw_text     db "/?", 0
too_many    db "Too many parameters", 0
name_long   db "File name too long", 0
no_memory   db "Not enough memory", 0
too_big     db "File too large to edit (at most 65,520 bytes)", 0
new_file    db "New file", 0
untitled    db "(untitled)", 0
line_label  db "  Line ", 0
col_label   db "  Col ", 0
mod_label   db "  Modified", 0
ovr_label   db "  Overwrite", 0
help_hint   db "     F1=Keys", 0
help_line   db "^S Save ^W Save as ^F Find F3 Again ^Y Cut ^U Paste Ins Mode ^Q Quit", 0
text_full   db "Not enough memory for more text", 0
clip_full   db "Clipboard full", 0
clip_empty  db "Clipboard empty", 0
find_prompt db "Find: ", 0
save_prompt db "Save as: ", 0
quit_prompt db "Save changes? (Y/N, Esc to go on) ", 0
not_found   db "Not found", 0
no_text     db "Nothing to find (Ctrl+F)", 0
saved       db "Saved", 0
not_saved   db " - not saved, the old file is unchanged", 0
kept_tmp    db "Old file removed but new one kept under a temporary name", 0
errors      dw 2, e_notfound, 3, e_path, 4, e_handles, 5, e_denied, 13h, e_protect
            dw 15h, e_notready, 53h, e_failed, 0FFFFh, e_full, 0, e_other
e_notfound  db "File not found", 0
e_path      db "Path not found", 0
e_handles   db "Too many open files", 0
e_denied    db "Access denied", 0
e_protect   db "Write protected", 0
e_notready  db "Drive not ready", 0
e_failed    db "Disk error", 0
e_full      db "Disk full", 0
e_other     db "File error", 0

vseg        dw 0B800h
want_col    dw 0FFFFh
insert_mode db 1

section .bss
bss_start:
tseg      resw 1
tcap      resw 1
tlen      resw 1
cur       resw 1
top       resw 1
hcol      resw 1
crow      resw 1
ccol      resw 1
cur_ls    resw 1
cols      resw 1
trows     resw 1
voff      resw 1
msg       resw 1
handle    resw 1
wpos      resw 1
old_attr  resw 1
clip_len  resw 1
cut_from  resw 1
find_len  resw 1
p_prompt  resw 1
p_buf     resw 1
p_max     resw 1
bda_cols  resw 1                        ; the size as the BIOS data area gave it
bda_last  resb 1
page      resb 1
past_end  resb 1
modified  resb 1
quit      resb 1
keep_col  resb 1
cut_now   resb 1
last_cut  resb 1
pend_cr   resb 1
keybuf    resb 1
cut_lf    resb 1
fname     resb NAMEMAX + 1
new_name  resb NAMEMAX + 1
old_name  resb NAMEMAX + 1
tmp_name  resb NAMEMAX + 14
find_text resb FINDMAX + 1
statbuf   resb 300
iobuf     resb IOSIZE
clip      resb CLIPMAX
          resb 2048
stack_top:
prog_end:
