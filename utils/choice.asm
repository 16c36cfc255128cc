; CHOICE: asks for one key of a list; the error level is its position.
%include "lib.inc"

prog_name: db "CHOICE", 0
help_text:
        db "Waits for the user to choose one of a set of choices.", 13, 10, 13, 10
        db "CHOICE [/C[:]choices] [/N] [/S] [/T[:]c,nn] [text]", 13, 10, 13, 10
        db "  /C[:]choices  Specifies allowable keys. Default is YN.", 13, 10
        db "  /N            Do not display choices and ? at end of prompt string.", 13, 10
        db "  /S            Treat choice keys as case sensitive.", 13, 10
        db "  /T[:]c,nn     Default choice to c after nn seconds (0 to 99).", 13, 10
        db "  text          Prompt string to display (quotes around it are dropped).", 13, 10, 13, 10
        db "The error level is the position of the key chosen: 1 for the first.", 13, 10
        db "Other keys beep. A bad option, or input that ends before a key is", 13, 10
        db "chosen, gives error level 255; under /T the time still runs out.", 13, 10, 0

s_keys:    db "Invalid choice keys - expected /C[:]choices", 0
s_timeout: db "Invalid timeout - expected /T[:]c,nn with nn from 0 to 99", 0
s_default: db "Timeout default not among the choices", 0
s_ended:   db "Input ended before a key was chosen", 0

TICKS_PER_10S equ 182

main:
        mov byte [lib_fail_level], 255
        mov word [keys], 'YN'
        mov word [nkeys], 2
        xor ax, ax
        mov [opt_n], al
        mov [opt_s], al
        mov [opt_t], al
        mov [text_len], ax
.opts:  mov ax, [arg_ptr]
        mov [text_at], ax
        call arg_next
        jc .ready
        cmp al, '/'
        jne .text
        call sw_letter
        cmp al, 'C'
        je .c
        cmp al, 'T'
        je .t
        cmp byte [si], 0
        jne .bad
        cmp al, 'N'
        je .n
        cmp al, 'S'
        je .s
.bad:   mov si, arg_buf
        jmp die_switch
.n:     mov byte [opt_n], 1
        jmp .opts
.s:     mov byte [opt_s], 1
        jmp .opts
.c:     mov di, keys
        xor cx, cx
.ckey:  lodsb
        or al, al
        jz .cend
        stosb
        inc cx
        jmp .ckey
.cend:  mov [nkeys], cx
        jcxz .badkeys
        jmp .opts
.badkeys:
        mov si, s_keys
        mov al, 255
        jmp die
.t:     lodsb
        or al, al
        jz .badt
        mov [t_key], al
        lodsb
        cmp al, ','
        jne .badt
        xor dl, dl
        call parse_num
        jc .badt
        cmp ax, 99
        ja .badt
        mov [t_secs], ax
        mov byte [opt_t], 1
        jmp .opts
.badt:  mov si, s_timeout
        mov al, 255
        jmp die
.text:  call take_text
.ready: cmp byte [opt_s], 0
        jne .cased
        mov di, keys
        mov cx, [nkeys]
        call upcase_buf
        mov al, [t_key]
        call upcase_al
        mov [t_key], al
.cased: cmp byte [opt_t], 0
        je .prompt
        mov al, [t_key]
        call key_position
        jnc .prompt
        mov si, s_default
        mov al, 255
        jmp die
.prompt:
        call show_prompt
        call out_flush
        call wait_choice        ; AL = the key, BX = its position
        call put_char
        call put_crlf
        mov al, bl
        jmp exit

; The prompt text: the rest of the command tail from text_at, blanks at
; both ends and one pair of enclosing quotes dropped.
take_text:
        mov si, [text_at]
.skip:  lodsb
        cmp al, ' '
        je .skip
        cmp al, 9
        je .skip
        dec si
        mov di, si
        call str_len            ; arg_next ended the tail with a zero
.trim:  jcxz .store
        mov bx, si
        add bx, cx
        cmp byte [bx-1], ' '
        je .cut
        cmp byte [bx-1], 9
        jne .quotes
.cut:   dec cx
        jmp .trim
.quotes:
        cmp cx, 2
        jb .store
        cmp byte [si], '"'
        jne .store
        cmp byte [bx-1], '"'
        jne .store
        inc si
        sub cx, 2
.store: mov [text_len], cx
        mov [text_ptr], si
        ret

; "text [A,B,C]?" (without the list under /N).
show_prompt:
        mov si, [text_ptr]
        mov cx, [text_len]
        call put_bytes
        cmp byte [opt_n], 0
        jne .done
        jcxz .list
        mov al, ' '
        call put_char
.list:  mov al, '['
        call put_char
        mov si, keys
        mov cx, [nkeys]
.key:   lodsb
        call put_char
        dec cx
        jz .close
        mov al, ','
        call put_char
        jmp .key
.close: mov al, ']'
        call put_char
        mov al, '?'
        call put_char
.done:  ret

; BX = the position (from 1) of key AL among the choices; CF when none.
key_position:
        push cx
        push di
        mov di, keys
        mov cx, [nkeys]
        repne scasb
        jne .none
        mov bx, di
        sub bx, keys
        pop di
        pop cx
        clc
        ret
.none:  pop di
        pop cx
        stc
        ret

; Waits for a key among the choices (a beep for others), or for the time
; to run out under /T: AL = the key, BX = its position.
wait_choice:
        cmp byte [opt_t], 0
        je .key
        call ticks
        mov [t_start], ax
        mov [t_start+2], dx
        mov ax, [t_secs]
        mov cx, TICKS_PER_10S
        mul cx
        mov cx, 10
        div cx
        mov [t_limit], ax
.poll:  mov ah, 1
        int 16h
        jnz .key
        call ticks
        sub ax, [t_start]
        sbb dx, [t_start+2]
        jnc .since
        add ax, 00B0h           ; past midnight: a day's ticks more
        adc dx, 0018h
.since: or dx, dx
        jnz .timeout
        cmp ax, [t_limit]
        jae .timeout
        mov ah, 86h             ; a short wait, not a spin
        xor cx, cx
        mov dx, 20000
        int 15h
        jmp .poll
.timeout:
        mov al, [t_key]
        jmp .found
.key:   call key_read
        cmp al, 1Ah
        jne .typed
        call kbd_ended
        jc .ended
.typed: cmp byte [opt_s], 0
        jne .cased
        call upcase_al
.cased: call key_position
        jnc .chosen
        mov al, 7
        call put_char
        call out_flush
        cmp byte [opt_t], 0
        jne .poll
        jmp .key
.chosen:
        ret
.found: call key_position
        ret
.ended: call put_crlf            ; no key will come, and no choice is made
        mov si, s_ended
        mov al, 255
        jmp die

; DX:AX = the BIOS tick count.
ticks:
        push cx
        mov ah, 0
        int 1Ah
        mov ax, dx
        mov dx, cx
        pop cx
        ret

        section .bss
opt_n:    resb 1
opt_s:    resb 1
opt_t:    resb 1
t_key:    resb 1
t_secs:   resw 1
t_start:  resd 1
t_limit:  resw 1
nkeys:    resw 1
text_at:  resw 1
text_ptr: resw 1
text_len: resw 1
keys:     resb 130
