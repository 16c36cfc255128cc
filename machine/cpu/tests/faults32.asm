; The 386's own faults in real mode: an offset past FFFFh through a 32-bit
; address (INT 13), LOCK where it is not allowed and an opcode of no
; instruction (#UD), an instruction longer than 15 bytes (INT 13), the
; 32-bit forms of DIV, IDIV and BOUND, as Intel's 386 manual lists them.
%include "cputest.inc"
        test_begin "faults32"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        catch_fault 0
        catch_fault 5
        catch_fault 6
        catch_fault 13

        step "INT 13: an offset past FFFFh"
        mov eax, 10000h
        arm .gp1
.gp1f:  mov bl, [eax]
        fail "no INT 13"
.gp1:   expect_fault 13, .gp1f
        mov esi, 0FFFEh
        arm .gp2
.gp2f:  mov ecx, [esi]                          ; its last two bytes lie past
        fail "no INT 13"
.gp2:   expect_fault 13, .gp2f
        mov esi, 0FFFCh
        arm .gp3
        mov ecx, [esi]                          ; the last dword inside
        pass
        jmp .gp4
.gp3:   fail "INT 13 inside the segment"
.gp4:

        step "INT 13: an instruction of 16 bytes"
        arm .long
.longf: times 15 db 26h                         ; ES prefixes
        nop
        fail "no INT 13"
.long:  expect_fault 13, .longf
        arm .len15
        times 14 db 26h
        nop                                     ; 15 bytes: still an instruction
        pass
        jmp .len15ok
.len15: fail "a fault at 15 bytes"
.len15ok:

        step "#UD: LOCK on a register, on MOV; 0Fh 0Bh"
        arm .ud1
.ud1f:  db 0F0h, 01h, 0C0h                      ; LOCK ADD AX, AX
        fail "no #UD"
.ud1:   expect_fault 6, .ud1f
        arm .ud2
.ud2f:  db 0F0h, 89h, 07h                       ; LOCK MOV [BX], AX
        fail "no #UD"
.ud2:   expect_fault 6, .ud2f
        arm .ud3
.ud3f:  db 0Fh, 0Bh
        fail "no #UD"
.ud3:   expect_fault 6, .ud3f
        mov word [scratch], 0
        mov bx, scratch
        arm .ud4
        lock add [bx], ax                       ; LOCK on memory is allowed
        pass
        jmp .ud5
.ud4:   fail "#UD for LOCK ADD on memory"
.ud5:

        step "#DE and #BR at 32 bits"
        xor ecx, ecx
        arm .de1
.de1f:  div ecx
        fail "no #DE"
.de1:   expect_fault 0, .de1f
        mov eax, 0
        mov edx, 80000000h                      ; -2^63 / -1 does not fit
        mov ecx, -1
        arm .de2
.de2f:  idiv ecx
        fail "no #DE"
.de2:   expect_fault 0, .de2f
        mov dword [scratch], -5
        mov dword [scratch + 4], 5
        mov eax, -6
        arm .br
.brf:   bound eax, [scratch]
        fail "no #BR"
.br:    expect_fault 5, .brf

        test_end
