; Data instructions at their edges, for running on both paths: string moves
; onto themselves going up and down, fills, scans and compares that stop early
; or not at all, words at the end of a segment (wrapping on the 8086, a fault
; on the 286), a fill over code ahead, group 3 with a divide error, and the
; 186 additions on the 286. What each step leaves is pushed onto the stack, so
; that memory holds it. Ends in HLT.
bits 16
org 100h

%macro keep 0
        pushf
        push ax
        push cx
        push si
        push di
%endmacro

start:
        mov ax, cs
        mov ds, ax
        xor ax, ax
        mov es, ax
        mov word [es:0 * 4], divide_error
        mov [es:0 * 4 + 2], cs
        mov word [es:13 * 4], word_fault
        mov [es:13 * 4 + 2], cs
        push cs
        pop es
        cld
        mov si, buf
        mov cx, 64
.seed:  mov ax, cx
        mul cl
        xor al, ah
        mov [si], al
        inc si
        loop .seed

        ; moves onto themselves further on repeat a pattern; down, they do not
        mov si, buf
        mov di, buf + 1
        mov cx, 20
        rep movsb
        keep
        mov si, buf
        mov di, buf + 3
        mov cx, 10
        rep movsw
        keep
        mov si, buf + 5
        mov di, buf
        mov cx, 12
        rep movsw
        keep
        mov si, buf
        mov di, buf2
        mov cx, 33
        rep movsb
        keep

        ; fills of odd lengths
        mov ax, 1234h
        mov di, buf2 + 40
        mov cx, 13
        rep stosw
        mov cx, 7
        rep stosb
        keep

        ; compares and scans that stop inside the first eight bytes, later, or never
        mov byte [buf2 + 3], 0EEh
        mov byte [buf2 + 21], 0EEh
        mov si, buf
        mov di, buf2
        mov cx, 30
        repe cmpsb
        keep
        repe cmpsb
        keep
        mov si, buf2
        mov di, buf2 + 40
        mov cx, 20
        repne cmpsw
        keep
        mov di, buf2 + 40
        mov ax, 1234h
        mov cx, 16
        repe scasw
        keep
        mov di, buf
        mov al, [buf + 17]
        mov cx, 40
        repne scasb
        keep
        mov al, 0FFh
        mov cx, 9
        repne scasb
        keep
        xor cx, cx
        repe cmpsw
        keep
        mov word [buf2], 0201h          ; what ends the scan lies just past its count
        mov word [buf2 + 2], 0403h
        mov di, buf2
        mov al, 4
        mov cx, 3
        repne scasb
        keep
        mov word [buf2], 0101h
        mov word [buf2 + 2], 0201h
        mov di, buf2
        mov al, 1
        mov cx, 3
        repe scasb
        keep

        ; single elements, going down
        std
        mov si, buf + 30
        mov di, buf2 + 30
        lodsw
        stosb
        movsw
        cmpsb
        scasw
        lodsb
        keep
        mov si, buf + 40                ; repeated, onto themselves both ways
        mov di, buf + 43
        mov cx, 10
        rep movsb
        keep
        mov si, buf + 40
        mov di, buf + 37
        mov cx, 8
        rep movsw
        keep
        mov di, buf2 + 60
        mov ax, 5678h
        mov cx, 5
        rep stosw
        keep
        mov si, 3                       ; through the start of the segment
        mov di, buf + 60
        mov cx, 4
        rep movsw
        keep
        cld

        ; a word at offset FFFFh
        mov si, 0FFFFh
        lodsw
        keep
        mov bx, 0FFFFh
        mov ax, [bx]
        add [bx], ax
        keep
        mov ax, 0FFFFh
        mov es, ax
        mov ax, [es:0Fh]                ; at the end of memory while A20 is off
        push cs
        pop es
        keep

        ; a fill over the code ahead of it
        mov di, .patch
        mov al, 90h
        mov cx, 2
        rep stosb
.patch: inc bp
        inc bp
        keep

        ; group 3
        mov ax, 0FFF3h
        mov bx, 7
        mul bx
        keep
        imul bx
        keep
        not word [buf]
        neg byte [buf + 1]
        test byte [buf], 81h
        keep
        test word [buf + 2], 8001h
        keep
        neg bx
        mov ax, 1000
        cwd
        idiv bx
        keep
        mov ax, 200
        mov bl, 0
        div bl                          ; the handler makes BX 1
        keep

        ; the 186 additions, on the 286 only
        push sp
        pop ax
        cmp ax, sp
        jne .done
        shl word [buf], 3
        rol al, 5
        mov bx, 8765h
        sar bx, 17
        rcr byte [buf + 2], 9
        keep
        push 1234h
        push -5
        pop ax
        pop bx
        imul cx, bx, 300
        imul dx, [buf], -3
        keep
        pusha
        mov bp, sp
        popa
        enter 8, 0
        mov word [bp - 2], 4321h
        leave
        keep
.done:
        hlt

divide_error:
        mov bx, 1
        iret
word_fault:
        xor si, si
        xor bx, bx
        iret

buf:    times 80 db 0
buf2:   times 80 db 0
