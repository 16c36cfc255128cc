# CLIENT32: a 32-bit DPMI client as a COFF image for COFFSTUB.EXE (see the
# stub for the state it starts in). It prints through DOS with 0300h and the
# transfer buffer, takes 1 MiB above 1 MiB (0501h) and writes and reads it
# through a flat 4 GiB selector (whose LSL it shows), takes a divide error
# and a #GP in its handlers (0203h, 32-bit frames) and goes on past them,
# and ends with exit code 42.
        .intel_syntax noprefix
        .text
        .globl start
start:
        mov [tbseg], bx
        lea esi, hello
        call print

        mov bx, 0x10                    # 1 MiB
        xor cx, cx
        mov ax, 0x0501
        int 0x31
        jc fail
        shl ebx, 16
        mov bx, cx
        mov [block], ebx
        mov cx, 1                       # the flat selector
        xor ax, ax
        int 0x31
        jc fail
        mov [flatsel], ax
        mov bx, ax
        mov cx, 0x4092                  # data, big
        mov ax, 0x0009
        int 0x31
        jc fail
        mov cx, 0xFFFF
        mov dx, 0xFFFF
        mov ax, 0x0008
        int 0x31
        jc fail
        movzx ebx, word ptr [flatsel]
        lsl eax, ebx
        call show_hex
        push es
        mov es, [flatsel]                  # a pattern over the block, read back
        mov edi, [block]
        mov ecx, 0x40000
        xor eax, eax
fill:   mov es:[edi], eax
        add eax, 0x01010101
        add edi, 4
        loop fill
        mov edi, [block]
        mov eax, es:[edi + 0xFFFFC]
        pop es
        call show_hex

        mov bl, 0                       # divide error and #GP to handlers
        mov cx, cs
        lea edx, on_divide
        mov ax, 0x0203
        int 0x31
        jc fail
        mov bl, 0x0D
        lea edx, on_protection
        mov ax, 0x0203
        int 0x31
        jc fail
        xor ecx, ecx
        mov eax, 100
        div ecx                         # skipped by its handler
        mov ax, 0x1234
        mov fs, ax                      # #GP(1234h), skipped
        mov eax, [seen]
        call show_hex
        lea esi, bye
        call print
        mov ax, 0x4C2A
        int 0x21
fail:   mov ax, 0x4CFF
        int 0x21

# The 32-bit frame: [esp+8] error code, [esp+0Ch] EIP.
on_divide:
        add dword ptr [esp + 0x0C], 2
        or dword ptr [seen], 0xDE00
        lret
on_protection:
        push eax
        mov eax, [esp + 4 + 8]
        mov [seen + 2], ax
        pop eax
        add dword ptr [esp + 0x0C], 2
        lret

# EAX as eight hexadecimal digits and a line end.
show_hex:
        lea edi, hex + 7
        mov ecx, 8
1:      mov edx, eax
        and edx, 15
        mov dl, [digits + edx]
        mov [edi], dl
        dec edi
        shr eax, 4
        loop 1b
        lea esi, hex
        jmp print

# The $-ended text at ESI, copied to the transfer buffer, printed by
# INT 21h 09h through 0300h.
print:  push es
        push gs
        pop es
        xor edi, edi
2:      lodsb
        stosb
        cmp al, '$'
        jne 2b
        pop es
        lea edi, rc
        mov word ptr [edi + 0x1C], 0x0900
        mov word ptr [edi + 0x14], 0
        mov ax, [tbseg]
        mov [edi + 0x24], ax
        mov word ptr [edi + 0x2E], 0
        mov word ptr [edi + 0x30], 0
        mov bx, 0x21
        xor cx, cx
        mov ax, 0x0300
        int 0x31
        jc fail
        ret

        .data
hello:  .ascii "32-bit client\r\n$"
bye:    .ascii "bye\r\n$"
hex:    .ascii "00000000\r\n$"
digits: .ascii "0123456789ABCDEF"
tbseg:  .word 0
flatsel:   .word 0
block:  .long 0
seen:   .long 0
        .bss
rc:     .space 0x32
